// Several live instances running their audio callbacks on threads of their own, as a host with
// one audio thread per track would, while the DMX output program reads the block. Only the owner
// may ever show in the block; when it closes, exactly one other takes over and keeps the block
// from then on, so the lights never flicker between images. Built with ThreadSanitizer, the
// same test shows that the claim and the publication are free of data races.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "bridge/channel_texts.h"
#include "bridge/live_plugin_main.h"
#include "tests/support/fixture_host.h"
#include "tools/dmxframe/frame_reader.h"

namespace {

constexpr int kInstances = 4;
// The words the reader watches: the first and the last channel entry.
constexpr std::array<std::size_t, 2> kWatched = {1, kChannelCount};
constexpr std::size_t kSamplesPerPhase = 2000;
constexpr auto kPhaseLimit = std::chrono::seconds(10);

// Every channel of instance k stands at its own level, so a word of the block says whose image
// it came from.
float levelOf(int instance) { return static_cast<float>(instance + 1) / 8.0F; }

std::uint32_t entryOf(int instance) {
  return std::bit_cast<std::uint32_t>(levelOf(instance) * kLevelScale);
}

// The instance whose entry a word holds; nothing for a word no instance published.
std::optional<int> publisherOf(std::uint32_t word) {
  for (int instance = 0; instance < kInstances; ++instance) {
    if (word == entryOf(instance)) return instance;
  }
  return std::nullopt;
}

// Reads the watched words over and over on a thread of its own, keeping each change of either.
class Watcher {
 public:
  explicit Watcher(const FrameReader& reader) : reader(reader), thread([this] { watch(); }) {}
  ~Watcher() { stop(); }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Waits until the reader has taken count more samples, at most kPhaseLimit.
  void waitForSamples(std::size_t count) const {
    const std::size_t target = samples.load() + count;
    const auto deadline = std::chrono::steady_clock::now() + kPhaseLimit;
    while (samples.load() < target && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
  }

  void stop() {
    running.store(false);
    if (thread.joinable()) thread.join();
  }

  // Per watched word, the publishers it showed in order, each change once (after stop()).
  std::array<std::vector<std::optional<int>>, kWatched.size()> shown;

 private:
  void watch() {
    while (running.load()) {
      for (std::size_t i = 0; i < kWatched.size(); ++i) {
        const std::optional<int> publisher = publisherOf(reader.word(kWatched[i]));
        if (shown[i].empty() || shown[i].back() != publisher) shown[i].push_back(publisher);
      }
      samples.fetch_add(1);
    }
  }

  const FrameReader& reader;
  std::atomic<bool> running{true};
  std::atomic<std::size_t> samples{0};
  std::thread thread;
};

// One audio thread driving one instance's processReplacing until it is stopped.
class AudioThread {
 public:
  explicit AudioThread(AEffect* effect) : thread([this, effect] { run(effect); }) {}
  ~AudioThread() { stop(); }
  AudioThread(const AudioThread&) = delete;
  AudioThread& operator=(const AudioThread&) = delete;

  void stop() {
    running.store(false);
    if (thread.joinable()) thread.join();
  }

 private:
  void run(AEffect* effect) {
    std::array<std::array<float, 64>, 4> samples{};
    std::array<float*, 2> inputs = {samples[0].data(), samples[1].data()};
    std::array<float*, 2> outputs = {samples[2].data(), samples[3].data()};
    while (running.load()) {
      effect->processReplacing(effect, inputs.data(), outputs.data(), 64);
    }
  }

  std::atomic<bool> running{true};
  std::thread thread;
};

TEST(LiveAudioThreads, OnlyTheOwnerShowsAndExactlyOneOtherTakesOverWhenItCloses) {
  FixtureHost host;
  std::vector<Plugin> plugins;
  plugins.reserve(kInstances);
  for (int instance = 0; instance < kInstances; ++instance) {
    plugins.push_back(Plugin::create(&livePluginMain));
    ASSERT_TRUE(plugins.back());
    for (VstInt32 channel = 0; channel < static_cast<VstInt32>(kChannelCount); ++channel) {
      plugins.back().setParameter(channel, levelOf(instance));
    }
  }
  // The owner, made first, fills the block before anyone watches.
  plugins[0].processReplacing(nullptr, nullptr, 0);
  const FrameReader reader;
  ASSERT_EQ(reader.status(), BlockStatus::open);

  Watcher watcher(reader);
  std::vector<std::unique_ptr<AudioThread>> audio;
  audio.reserve(plugins.size());
  for (const Plugin& plugin : plugins) {
    audio.push_back(std::make_unique<AudioThread>(plugin.record()));
  }
  watcher.waitForSamples(kSamplesPerPhase);
  audio[0]->stop();
  plugins[0].close();
  watcher.waitForSamples(kSamplesPerPhase);
  // The takeover may come late on a loaded machine: wait until some other instance shows.
  for (auto deadline = std::chrono::steady_clock::now() + kPhaseLimit;
       publisherOf(reader.word(1)) == 0 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::yield();
  }
  watcher.waitForSamples(kSamplesPerPhase);
  audio.clear();
  watcher.stop();

  for (std::size_t i = 0; i < kWatched.size(); ++i) {
    SCOPED_TRACE("word " + std::to_string(kWatched[i]));
    const auto& shown = watcher.shown[i];
    ASSERT_EQ(shown.size(), 2U)
        << "the owner's image, then the one that took over, and nothing else";
    EXPECT_EQ(shown[0], 0);
    ASSERT_TRUE(shown[1].has_value());
    EXPECT_NE(*shown[1], 0);
    EXPECT_EQ(shown[1], watcher.shown[0][1]) << "both words come from the same new owner";
  }
}

}  // namespace
