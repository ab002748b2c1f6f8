// The follower's decisions, against a stand-in for the platform layer and a clock the test sets:
// when it looks, what it does with each answer, where new views go, and what it gives back.

#include "bridge/block_follower.h"

#include "tests/support/fake_block_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char kName[] = "follower_test_block";

FakeBlockPlatform& platform = fakePlatform;

class Follower : public testing::Test {
 protected:
  void SetUp() override { platform.reset(); }

  // The follower, made once the test has set the platform up.
  BlockFollower& follower() {
    if (!made) made.emplace(kName, kFakeBlockOperations, &setClock);
    return *made;
  }

  // Advances the clock by ms and asks for a look when one is due.
  void after(std::uint64_t ms) {
    setClockNow += ms;
    follower().lookAgainIfDue();
  }

  std::optional<BlockFollower> made;
};

}  // namespace

TEST_F(Follower, OpensOnceAndHandsEveryCallerTheSameView) {
  for (int i = 0; i < 3; ++i) {
    follower().lookIfWithout();
    const SharedFrameView view = follower().view();
    EXPECT_EQ(view.words, FakeBlockPlatform::memory(0));
    EXPECT_EQ(view.wordCount, kFrameWords);
  }
  EXPECT_EQ(platform.opens, 1);
}

TEST_F(Follower, TriesAgainAfterAFailedOpening) {
  platform.failuresLeft = 2;
  follower().lookIfWithout();
  EXPECT_EQ(follower().view().words, nullptr);
  follower().lookIfWithout();
  EXPECT_EQ(follower().view().words, nullptr);
  follower().lookIfWithout();
  EXPECT_EQ(follower().view().words, FakeBlockPlatform::memory(0));
  follower().lookIfWithout();
  EXPECT_EQ(platform.opens, 3);
}

// While one thread looks, the others go on at once with the view as it is: nobody waits for
// the looking thread, and only it opens the block.
TEST_F(Follower, ThreadsAskingAtOnceMakeOneLookAndNobodyWaitsForIt) {
  constexpr int kThreads = 8;
  platform.holdOpening = true;
  BlockFollower& block = follower();
  std::atomic<int> returned{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      block.lookIfWithout();
      ++returned;
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (returned < kThreads - 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  const int returnedWhileOpening = returned;
  platform.holdOpening = false;
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(returnedWhileOpening, kThreads - 1);
  EXPECT_EQ(platform.opens, 1);
  EXPECT_EQ(follower().view().words, FakeBlockPlatform::memory(0));
}

struct ScheduleStep {
  std::uint64_t advanceMs;
  int looksSoFar;
};

// A look at the name is due a second after the last one, and not before.
TEST_F(Follower, LooksAtTheNameAtMostOnceASecond) {
  follower().lookIfWithout();
  const ScheduleStep steps[] = {{0, 0},   {1, 0}, {998, 0},  {1, 1}, {500, 1},
                                {499, 1}, {1, 2}, {5000, 3}, {0, 3}};
  for (const ScheduleStep& step : steps) {
    after(step.advanceMs);
    EXPECT_EQ(platform.looks, step.looksSoFar) << "at " << setClockNow << " ms";
  }
}

TEST_F(Follower, AViewIsReadWithoutTheClockOrThePlatform) {
  follower().lookIfWithout();
  const int opens = platform.opens;
  setClockNow = 1000000;  // a look would be long overdue

  for (int i = 0; i < 100; ++i) EXPECT_EQ(follower().view().words, FakeBlockPlatform::memory(0));

  EXPECT_EQ(platform.looks, 0);
  EXPECT_EQ(platform.opens, opens);
}

struct FateCase {
  const char* label;
  BlockFate fate;
  bool reopened;  // the follower opens the name again
  bool retired;   // and retires the view it had
  friend void PrintTo(const FateCase& row, std::ostream* out) { *out << row.label; }
};

class WhatTheLookFinds : public Follower, public testing::WithParamInterface<FateCase> {};

TEST_P(WhatTheLookFinds, DecidesWhereTheNextPublicationGoes) {
  follower().lookIfWithout();
  std::uint32_t* const first = follower().view().words;
  platform.fate = GetParam().fate;

  after(BlockFollower::kLookPeriodMs);

  EXPECT_EQ(platform.opens, GetParam().reopened ? 2 : 1);
  EXPECT_EQ(platform.retired, GetParam().retired ? std::vector<std::uint32_t*>{first}
                                                 : std::vector<std::uint32_t*>{});
  const SharedFrameView view = follower().view();
  if (GetParam().fate == BlockFate::carried) {
    EXPECT_EQ(view.words, first);
  } else if (GetParam().reopened) {
    EXPECT_EQ(view.words, FakeBlockPlatform::memory(1));
  } else {
    EXPECT_EQ(view.words, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Fates, WhatTheLookFinds,
                         testing::Values(FateCase{"Carried", BlockFate::carried, false, false},
                                         FateCase{"Replaced", BlockFate::replaced, true, true},
                                         FateCase{"Shrunk", BlockFate::shrunk, true, true},
                                         FateCase{"Foreign", BlockFate::foreign, false, true}),
                         [](const testing::TestParamInfo<FateCase>& info) {
                           return std::string(info.param.label);
                         });

// A block of another user, or a name under which no block can be had: nothing is published,
// and the name is tried again every second.
TEST_F(Follower, WithoutABlockTriesAgainEverySecond) {
  follower().lookIfWithout();
  platform.fate = BlockFate::foreign;
  after(1000);
  ASSERT_EQ(follower().view().words, nullptr);
  platform.failuresLeft = 1;

  after(999);
  EXPECT_EQ(platform.opens, 1);
  after(1);
  EXPECT_EQ(platform.opens, 2);
  EXPECT_EQ(follower().view().words, nullptr);
  after(1000);
  EXPECT_EQ(platform.opens, 3);
  EXPECT_NE(follower().view().words, nullptr);
}

TEST_F(Follower, AReplacedBlockThatCannotBeOpenedLeavesNothingToWriteInto) {
  follower().lookIfWithout();
  platform.fate = BlockFate::replaced;
  platform.failuresLeft = 1;

  after(1000);

  EXPECT_EQ(follower().view().words, nullptr);
  EXPECT_EQ(platform.retired.size(), 1U);
}

// Where a new view can take an old one's place, replacements go back and forth between two
// addresses for ever; the retired one is always the one taken again.
TEST_F(Follower, NewViewsTakeTheRetiredViewsPlace) {
  follower().lookIfWithout();
  platform.fate = BlockFate::replaced;
  std::set<std::uint32_t*> addresses;
  for (int replacement = 0; replacement < 50; ++replacement) {
    std::uint32_t* const before = follower().view().words;
    after(1000);
    const SharedFrameView now = follower().view();
    ASSERT_NE(now.words, before);
    ASSERT_EQ(now.wordCount, kFrameWords);
    addresses.insert(now.words);
  }
  EXPECT_EQ(addresses.size(), 2U);
  EXPECT_EQ(platform.openedAt.back(), platform.retired[platform.retired.size() - 2]);
}

// Where it cannot (Windows), every view needs a record of its own; once they are all used, the
// follower keeps the view it has and gives the new one back at once.
TEST_F(Follower, WithoutRoomForANewViewKeepsTheOneItHas) {
  platform.reusesAddresses = false;
  follower().lookIfWithout();
  platform.fate = BlockFate::replaced;
  for (std::size_t i = 1; i < BlockFollower::kViewRecords; ++i) after(1000);
  std::uint32_t* const last = follower().view().words;
  ASSERT_EQ(platform.released.size(), 0U);

  after(1000);

  EXPECT_EQ(follower().view().words, last);
  EXPECT_EQ(platform.released.size(), 1U);
}

TEST_F(Follower, GivesBackEveryViewItMappedWhenDestroyed) {
  platform.reusesAddresses = false;
  follower().lookIfWithout();
  platform.fate = BlockFate::replaced;
  after(1000);
  after(1000);
  std::vector<std::uint32_t*> mapped{FakeBlockPlatform::memory(0), FakeBlockPlatform::memory(1),
                                     FakeBlockPlatform::memory(2)};

  made.reset();

  std::sort(platform.released.begin(), platform.released.end());
  EXPECT_EQ(platform.released, mapped);
}

TEST(FixedFollower, PublishesIntoItsViewAndNeverLooksOrGivesItBack) {
  platform.reset();
  std::array<std::uint32_t, 3> words{};
  {
    BlockFollower fixed(SharedFrameView{words.data(), words.size()});
    fixed.lookIfWithout();
    fixed.lookAgainIfDue();
    EXPECT_EQ(fixed.view().words, words.data());
    EXPECT_EQ(fixed.view().wordCount, words.size());
  }
  EXPECT_EQ(platform.opens, 0);
  EXPECT_EQ(platform.released.size(), 0U);
}
