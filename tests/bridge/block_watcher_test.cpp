// The watcher on its own: while held, its thread makes the looks of the followers of the
// universes instances sit on, without any display request; the last release stops it, and a new
// hold starts it again.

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

// Waits until universe's follower holds a view (the stand-in counts an opening before the
// follower has the view it hands out); false after a few seconds.
bool mappedSoon(UniverseFollowers& universes, unsigned universe) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (universes.block(universe).view().words == nullptr &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  return universes.block(universe).view().words != nullptr;
}

class Watcher : public testing::Test {
 protected:
  void SetUp() override {
    fakePlatform.reset();
    follower.lookIfWithout();
    fakePlatform.fate = BlockFate::replaced;
    universes.enter(1);
  }

  // Another program replaces the block, and a second passes.
  static void replaceAndWaitASecond() { setClockNow += BlockFollower::kLookPeriodMs; }

  BlockFollower follower{"watcher_test_block", kFakeBlockOperations, &setClock};
  UniverseFollowers universes{follower, kFakeBlockOperations, &setClock};
  BlockWatcher watcher{universes};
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

// An instance that moves to a universe leaves the mapping of its block to the watcher's thread,
// as its audio path may not call the system; a universe nobody sits on is neither looked at nor
// made.
TEST_F(Watcher, MapsTheBlockOfAUniverseMovedToAndLooksOnlyWhereInstancesSit) {
  watcher.hold();
  universes.enter(5);
  universes.leave(1);
  EXPECT_TRUE(mappedSoon(universes, 5));
  EXPECT_EQ(fakePlatform.opens, 2);

  replaceAndWaitASecond();
  EXPECT_TRUE(opensReach(3));
  std::this_thread::sleep_for(milliseconds(3 * BlockWatcher::kTickMs));
  watcher.release();

  EXPECT_EQ(fakePlatform.looks, 1) << "universe 1's block was looked at with nobody on it";
  EXPECT_EQ(universes.block(6).view().words, nullptr);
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
  UniverseFollowers universes{follower, kFakeBlockOperations, &setClock};
  follower.lookIfWithout();
  fakePlatform.fate = BlockFate::replaced;
  universes.enter(1);
  {
    BlockWatcher watcher{universes};
    watcher.hold();
  }
  setClockNow += BlockFollower::kLookPeriodMs;
  std::this_thread::sleep_for(milliseconds(3 * BlockWatcher::kTickMs));
  EXPECT_EQ(fakePlatform.opens, 1);
}
