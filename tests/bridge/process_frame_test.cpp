/*
 * Drives a SharedFrameSlot with a counting opener to pin down when it opens: a success is kept and
 * shared by later callers and by threads asking at once, while a failure is not kept and the next
 * call tries again. The counters are shared by the tests, so the fixture resets them before each
 * one.
 */
#include "bridge/process_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// A stand-in for the platform layer: counts its calls and fails the first failuresLeft of them.
std::array<std::uint32_t, 4> fakeBlock{};
// Atomic, because threads may reach the opener at the same time if the slot lets them through.
std::atomic<int> opens{0};
std::atomic<int> failuresLeft{0};

SharedFrameView fakeOpen() noexcept {
  ++opens;
  // Widens the window in which a second thread could slip into a first use.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (failuresLeft > 0) {
    --failuresLeft;
    return {};
  }
  return {fakeBlock.data(), fakeBlock.size()};
}

class SlotTest : public testing::Test {
 protected:
  void SetUp() override {
    opens = 0;
    failuresLeft = 0;
  }
  SharedFrameSlot slot{&fakeOpen};
};

}  // namespace

TEST_F(SlotTest, OpensOnceAndHandsEveryCallerTheSameView) {
  for (int i = 0; i < 3; ++i) {
    const SharedFrameView view = slot.view();
    EXPECT_EQ(view.words, fakeBlock.data());
    EXPECT_EQ(view.wordCount, fakeBlock.size());
  }
  EXPECT_EQ(opens, 1);
}

TEST_F(SlotTest, TriesAgainAfterAFailedOpening) {
  // Two calls fail, the third opens and the fourth reuses its view, which makes three openings for
  // four calls.
  failuresLeft = 2;
  EXPECT_EQ(slot.view().words, nullptr);
  EXPECT_EQ(slot.view().words, nullptr);
  EXPECT_EQ(slot.view().words, fakeBlock.data());
  EXPECT_EQ(slot.view().words, fakeBlock.data());
  EXPECT_EQ(opens, 3);
}

TEST_F(SlotTest, ThreadsAskingAtOnceShareOneOpening) {
  constexpr int kThreads = 8;
  std::vector<SharedFrameView> views(kThreads);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      // Each thread writes its own element, and the results are read only after the joins, so no
      // lock is needed.
      views[static_cast<std::size_t>(i)] = slot.view();
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(opens, 1);
  for (const auto& view : views) EXPECT_EQ(view.words, fakeBlock.data());
}
