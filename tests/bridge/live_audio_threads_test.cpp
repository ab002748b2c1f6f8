// Several live instances running their audio callbacks on threads of their own, as a host with
// one audio thread per track would, while the DMX output program reads the blocks. Only the
// owner of a universe may ever show in its block; when it closes, exactly one other takes over
// and keeps the block from then on, so the lights never flicker between images. Instances move
// between universes on other host threads while their audio runs. Built with ThreadSanitizer,
// the same tests show that the claims, the moves and the publication are free of data races.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/channel_texts.h"
#include "bridge/dmx_bridge_live.h"
#include "bridge/live_plugin_main.h"
#include "bridge/process_frame.h"
#include "bridge/publication_claim.h"
#include "bridge/universe_blocks.h"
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

constexpr VstInt32 kUniverseParameter = 512;

float valueOfUniverse(unsigned universe) { return static_cast<float>(universe - 1) / 63.0F; }

// Makes kInstances live instances, each at its own level, instance k on universes[k].
std::vector<Plugin> makeInstances(const std::array<unsigned, kInstances>& universes) {
  std::vector<Plugin> plugins;
  plugins.reserve(kInstances);
  for (int instance = 0; instance < kInstances; ++instance) {
    plugins.push_back(Plugin::create(&livePluginMain));
    if (!plugins.back()) return {};
    for (VstInt32 channel = 0; channel < static_cast<VstInt32>(kChannelCount); ++channel) {
      plugins.back().setParameter(channel, levelOf(instance));
    }
    plugins.back().setParameter(kUniverseParameter,
                                valueOfUniverse(universes[static_cast<std::size_t>(instance)]));
  }
  return plugins;
}

// Two instances on each of universes 1 and 2, all playing at once: each block shows its own
// universe's owner and nobody else, from start to end.
TEST(LiveAudioThreads, OnEachUniverseOnlyItsOwnerShows) {
  FixtureHost host;
  std::vector<Plugin> plugins = makeInstances({1, 1, 2, 2});
  ASSERT_EQ(plugins.size(), static_cast<std::size_t>(kInstances));
  // Instance 0, made first, owns universe 1; instance 2 takes universe 2 by playing first there.
  // Display requests map universe 2's block, as the watcher's thread would.
  plugins[0].processReplacing(nullptr, nullptr, 0);
  plugins[2].paramDisplay(0);
  plugins[2].processReplacing(nullptr, nullptr, 0);
  const FrameReader first;
  const FrameReader second(universeBlockName(2));
  ASSERT_EQ(first.status(), BlockStatus::open);
  ASSERT_EQ(second.status(), BlockStatus::open);

  Watcher onFirst(first);
  Watcher onSecond(second);
  {
    std::vector<std::unique_ptr<AudioThread>> audio;
    audio.reserve(plugins.size());
    for (const Plugin& plugin : plugins) {
      audio.push_back(std::make_unique<AudioThread>(plugin.record()));
    }
    onFirst.waitForSamples(kSamplesPerPhase);
    onSecond.waitForSamples(kSamplesPerPhase);
  }
  onFirst.stop();
  onSecond.stop();

  for (std::size_t i = 0; i < kWatched.size(); ++i) {
    SCOPED_TRACE("word " + std::to_string(kWatched[i]));
    EXPECT_EQ(onFirst.shown[i], (std::vector<std::optional<int>>{0}));
    EXPECT_EQ(onSecond.shown[i], (std::vector<std::optional<int>>{2}));
  }
}

// One instance plays on its audio thread while two other host threads move it from universe to
// universe, the audio thread moves it too, and a fourth asks for display texts. Once it rests,
// it sits on one universe only and, after its next audio block, holds that universe's claim and
// no other.
TEST(LiveAudioThreads, MovesOnManyThreadsLeaveTheInstanceOnOneUniverseWithOneClaim) {
  FixtureHost host;
  const Plugin live = Plugin::create(&livePluginMain);
  ASSERT_TRUE(live);
  const void* const instance =
      static_cast<const void*>(dynamic_cast<DmxBridgeLive*>(EffectCore::fromRecord(live.record())));
  ASSERT_NE(instance, nullptr);
  constexpr int kMoves = 20000;
  constexpr unsigned kMovedAmong = 4;

  std::atomic<bool> moving{true};
  std::atomic<bool> playing{false};
  std::thread audio([&] {
    std::array<std::array<float, 64>, 4> samples{};
    std::array<float*, 2> inputs = {samples[0].data(), samples[1].data()};
    std::array<float*, 2> outputs = {samples[2].data(), samples[3].data()};
    for (unsigned block = 0; moving.load(); ++block) {
      if (block % 16 == 0) live.setParameter(kUniverseParameter, valueOfUniverse(1 + block % 3));
      live.processReplacing(inputs.data(), outputs.data(), 64);
      playing.store(true);
    }
  });
  std::thread display([&] {
    while (moving.load()) live.paramDisplay(static_cast<VstInt32>(kChannelCount) - 1);
  });
  std::vector<std::thread> movers;
  for (unsigned mover = 0; mover < 2; ++mover) {
    movers.emplace_back([&live, &playing, mover] {
      while (!playing.load()) std::this_thread::yield();
      for (int move = 0; move < kMoves; ++move) {
        const unsigned universe = 1 + (static_cast<unsigned>(move) + mover) % kMovedAmong;
        live.setParameter(kUniverseParameter, valueOfUniverse(universe));
      }
    });
  }
  for (std::thread& mover : movers) mover.join();
  moving.store(false);
  audio.join();
  display.join();

  live.setParameter(kUniverseParameter, valueOfUniverse(3));
  live.processReplacing(nullptr, nullptr, 0);

  for (unsigned universe = 1; universe <= kMovedAmong; ++universe) {
    SCOPED_TRACE("universe " + std::to_string(universe));
    EXPECT_EQ(processUniverses().instancesOn(universe), universe == 3 ? 1U : 0U);
    EXPECT_EQ(processPublicationClaim(universe).holder() == instance, universe == 3);
  }
}

}  // namespace
