// The watcher on its own: while held, its thread makes the follower's looks without any display
// request; the last release stops it, and a new hold starts it again.

#include "bridge/block_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/fake_block_platform.h"

namespace {

using std::chrono::milliseconds;

// Waits until the stand-in has opened opens blocks in all; false after a few seconds.
bool opensReach(int opens) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (fakePlatform.opens < opens && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  return fakePlatform.opens >= opens;
}

class Watcher : public testing::Test {
 protected:
  void SetUp() override {
    fakePlatform.reset();
    follower.lookIfWithout();
    fakePlatform.fate = BlockFate::replaced;
  }

  // Another program replaces the block, and a second passes.
  static void replaceAndWaitASecond() { setClockNow += BlockFollower::kLookPeriodMs; }

  BlockFollower follower{"watcher_test_block", kFakeBlockOperations, &setClock};
  BlockWatcher watcher{follower};
};

}  // namespace

TEST_F(Watcher, WhileHeldFindsAReplacedBlockWithoutADisplayRequest) {
  watcher.hold();
  EXPECT_TRUE(watcher.running());

  replaceAndWaitASecond();
  EXPECT_TRUE(opensReach(2));
  replaceAndWaitASecond();
  EXPECT_TRUE(opensReach(3));

  watcher.release();
}

TEST_F(Watcher, LooksOnlyWhenALookIsDue) {
  watcher.hold();
  std::this_thread::sleep_for(milliseconds(5 * BlockWatcher::kTickMs));
  watcher.release();

  EXPECT_EQ(fakePlatform.looks, 0) << "the clock never moved on a second";
}

TEST_F(Watcher, TheLastReleaseStopsTheThreadAndANewHoldStartsIt) {
  watcher.hold();
  watcher.hold();
  watcher.release();
  EXPECT_TRUE(watcher.running());
  watcher.release();
  EXPECT_FALSE(watcher.running());

  replaceAndWaitASecond();
  std::this_thread::sleep_for(milliseconds(3 * BlockWatcher::kTickMs));
  EXPECT_EQ(fakePlatform.opens, 1) << "a stopped watcher looked";

  watcher.hold();
  EXPECT_TRUE(opensReach(2));
  watcher.release();
  EXPECT_FALSE(watcher.running());
}

TEST_F(Watcher, AReleaseWithoutAHoldChangesNothing) {
  watcher.release();
  EXPECT_FALSE(watcher.running());
  watcher.hold();
  EXPECT_TRUE(watcher.running());
  watcher.release();
}

// A watcher destroyed while held (a library unloaded with instances never closed) stops its
// thread first, so nothing runs on in code or memory that is going away.
TEST(WatcherDestroyed, WhileHeldStopsItsThread) {
  fakePlatform.reset();
  BlockFollower follower{"watcher_test_block", kFakeBlockOperations, &setClock};
  follower.lookIfWithout();
  fakePlatform.fate = BlockFate::replaced;
  {
    BlockWatcher watcher{follower};
    watcher.hold();
  }
  setClockNow += BlockFollower::kLookPeriodMs;
  std::this_thread::sleep_for(milliseconds(3 * BlockWatcher::kTickMs));
  EXPECT_EQ(fakePlatform.opens, 1);
}
