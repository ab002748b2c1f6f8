/*
 * Checks that a claim has at most one holder at a time. Each test builds its own claim, asks for
 * it with distinct addresses and reads the holder back. The first three make their calls in a
 * fixed order on one thread; the last races eight threads for one claim.
 */
#include "bridge/publication_claim.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Stand-ins for instances: the claim knows them only by address.
std::array<int, 3> instances{};
const void* const first = instances.data();
const void* const second = instances.data() + 1;
const void* const third = instances.data() + 2;

TEST(PublicationClaim, TheFirstToAskHoldsItAndTheOthersAreRefused) {
  PublicationClaim claim;
  EXPECT_EQ(claim.holder(), nullptr);

  EXPECT_TRUE(claim.holdOrTake(first));
  EXPECT_FALSE(claim.holdOrTake(second));
  // Asking again is granted to the holder and changes nothing.
  EXPECT_TRUE(claim.holdOrTake(first));
  EXPECT_EQ(claim.holder(), first);
}

TEST(PublicationClaim, OnlyTheHolderCanGiveItUp) {
  PublicationClaim claim;
  ASSERT_TRUE(claim.holdOrTake(first));

  claim.release(second);
  EXPECT_EQ(claim.holder(), first);

  claim.release(first);
  EXPECT_EQ(claim.holder(), nullptr);
}

TEST(PublicationClaim, WhoeverAsksNextAfterTheHolderLetGoTakesIt) {
  PublicationClaim claim;
  ASSERT_TRUE(claim.holdOrTake(first));
  claim.release(first);

  EXPECT_TRUE(claim.holdOrTake(third));
  EXPECT_FALSE(claim.holdOrTake(second));
  // Having held it before gives no precedence: first is refused just like second.
  EXPECT_FALSE(claim.holdOrTake(first));
  EXPECT_EQ(claim.holder(), third);
}

// Audio threads of several instances asking at the same moment: exactly one of them gets it.
TEST(PublicationClaim, ThreadsAskingAtOnceLeaveExactlyOneHolder) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 100;
  std::array<int, kThreads> askers{};
  for (int round = 0; round < kRounds; ++round) {
    PublicationClaim claim;
    std::atomic<int> ready{0};
    std::atomic<int> granted{0};
    std::vector<std::thread> threads;
    threads.reserve(askers.size());
    for (int& asker : askers) {
      threads.emplace_back([&claim, &ready, &granted, &asker] {
        // Each thread counts itself in and yields until all eight have, so the requests crowd
        // together instead of following thread start-up.
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        if (claim.holdOrTake(&asker)) granted.fetch_add(1);
      });
    }
    // Joining makes the count of grants final before it is read.
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(granted.load(), 1) << "round " << round;
    ASSERT_NE(claim.holder(), nullptr);
  }
}

}  // namespace
