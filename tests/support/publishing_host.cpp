/*
 * Drives an instance on a thread of its own and looks for its output through separate readers.
 * While the loop runs, the test steers and watches it through atomics alone; the instance is the
 * thread's until stop has joined it.
 */
#include "tests/support/publishing_host.h"

#include "tests/support/expected_display.h"
#include "tools/dmxframe/frame_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

PublishingHost::PublishingHost(Plugin plugin) : plugin(std::move(plugin)) {
  // Started in the body, once the members that run uses are initialised.
  thread = std::thread([this] { run(); });
}

PublishingHost::~PublishingHost() { (void)stop(); }

void PublishingHost::run() {
  while (!stopping.load(std::memory_order_relaxed)) {
    const float level = marker.load(std::memory_order_relaxed);
    plugin.setParameter(0, level);
    if (plugin.paramDisplay(0) != expectedDisplay(level))
      wrong.fetch_add(1, std::memory_order_relaxed);
    for (VstInt32 index = 1; index < 4; ++index) {
      plugin.setParameter(index, 0.5F);
      if (plugin.paramDisplay(index) != expectedDisplay(0.5F)) {
        wrong.fetch_add(1, std::memory_order_relaxed);
      }
    }
    // Pairs with the acquire in rounds(): whoever sees this count also sees the wrong texts
    // counted up to it. One round covers four display requests.
    done.fetch_add(1, std::memory_order_release);
  }
}

bool PublishingHost::goesOn(std::uint64_t count) const {
  // Counts from now: with 40 rounds done and count 100 it waits for 140, and the round in progress
  // is one of them.
  const std::uint64_t target = rounds() + count;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (rounds() < target && Clock::now() < deadline) std::this_thread::yield();
  return rounds() >= target;
}

VstIntPtr PublishingHost::stop() {
  // A second call, such as the destructor's after an explicit stop, finds nothing to join and
  // repeats the stored answer.
  if (thread.joinable()) {
    stopping = true;
    // Joined before the close, so the loop cannot touch a closed instance.
    thread.join();
    closeAnswer = plugin.close();
  }
  return closeAnswer;
}

bool aNewReaderSees(const char* name, float entry, std::chrono::milliseconds deadline,
                    std::chrono::milliseconds* took) {
  const auto start = Clock::now();
  do {
    // Opened afresh on each pass, so a block that was replaced under the name is found. The first
    // pass runs even with a deadline of zero.
    const FrameReader reader(name);
    if (reader.status() == BlockStatus::open && reader.channelCount() > 0 &&
        reader.channel(0) == entry) {
      if (took != nullptr) {
        *took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      }
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (Clock::now() - start < deadline);
  return false;
}
