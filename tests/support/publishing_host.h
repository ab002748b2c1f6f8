#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "tests/support/fixture_host.h"

// A host thread that drives one instance as fast as it can: over and over it sets channel 1 to
// the marker level the test chose last, asks for its display text (which publishes the whole
// image) and for those of channels 2 to 4, and checks every text. The test meanwhile acts on the
// block from its own thread, as another program would, and looks for the marker through a reader.
class PublishingHost {
 public:
  // Starts the thread on plugin, which it closes when it stops.
  explicit PublishingHost(Plugin plugin);
  ~PublishingHost();
  PublishingHost(const PublishingHost&) = delete;
  PublishingHost& operator=(const PublishingHost&) = delete;

  // Channel 1's level from now on; its published entry is level times 255.
  void mark(float level) { marker.store(level, std::memory_order_relaxed); }

  // Display requests made so far, and how many of them answered a wrong text.
  [[nodiscard]] std::uint64_t rounds() const { return done.load(std::memory_order_acquire); }
  [[nodiscard]] std::uint64_t wrongTexts() const { return wrong.load(std::memory_order_relaxed); }

  // Waits until the thread has made count more rounds; false when it did not within a few
  // seconds (it is stuck, or dead).
  [[nodiscard]] bool goesOn(std::uint64_t count = 100) const;

  // Stops the thread and closes the instance; answers what the dispatcher answered to effClose.
  VstIntPtr stop();

 private:
  void run();

  Plugin plugin;
  std::atomic<float> marker{0.0F};
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> wrong{0};
  std::atomic<bool> stopping{false};
  VstIntPtr closeAnswer = 0;
  std::thread thread;
};

// Opens a new reader of the block called name again and again until channel 1 holds entry or
// deadline passes; answers whether it did, and in took how long that took.
bool aNewReaderSees(const char* name, float entry, std::chrono::milliseconds deadline,
                    std::chrono::milliseconds* took = nullptr);
