// The live plug-in through its record, with the shared block read as the DMX output program
// reads it: every audio callback of the live instance that holds the claim publishes every
// channel; everything else is the bridge's.

#include "bridge/dmx_bridge_live.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/channel_texts.h"
#include "bridge/live_plugin_main.h"
#include "bridge/universe_blocks.h"
#include "host/opcodes.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/fixture_host.h"
#include "tools/dmxframe/frame_reader.h"

namespace {

constexpr VstInt32 kLiveUniqueId = 0x52554B4C;  // 'RUKL'
constexpr VstInt32 kUniverseParameter = 512;

// The value of the Universe parameter that a host's generic view sends for universe, one step
// of 1/63 a universe.
float valueOfUniverse(unsigned universe) { return static_cast<float>(universe - 1) / 63.0F; }

using LevelOf = std::function<float(std::size_t channel)>;

// A level of its own for every channel of an instance, so the block tells whose image it shows.
LevelOf levelsNumbered(int instance) {
  return [instance](std::size_t channel) {
    return static_cast<float>(instance) / 8.0F + static_cast<float>(channel) / 4096.0F;
  };
}

void setEveryLevel(const Plugin& plugin, const LevelOf& levelOf) {
  for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
    plugin.setParameter(static_cast<VstInt32>(channel), levelOf(channel));
  }
}

// The block as 32-bit words.
std::vector<std::uint32_t> blockWords(const FrameReader& reader) {
  std::vector<std::uint32_t> words(reader.wordCount());
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = reader.word(i);
  return words;
}

// The whole frame of an instance that brought every entry up to date: head and tail zero, each
// entry its channel's level times 255.
std::vector<std::uint32_t> frameOf(const LevelOf& levelOf) {
  std::vector<std::uint32_t> words(kFrameWords, 0);
  for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
    words[1 + channel] = std::bit_cast<std::uint32_t>(levelOf(channel) * kLevelScale);
  }
  return words;
}

struct Buffers {
  static constexpr std::size_t kFrames = 512;
  std::vector<float> inLeft = std::vector<float>(kFrames, 0.5F);
  std::vector<float> inRight = std::vector<float>(kFrames, -0.5F);
  std::vector<float> outLeft = std::vector<float>(kFrames, 7.0F);
  std::vector<float> outRight = std::vector<float>(kFrames, -7.0F);
  std::array<float*, 2> inputs{inLeft.data(), inRight.data()};
  std::array<float*, 2> outputs{outLeft.data(), outRight.data()};

  [[nodiscard]] bool untouched() const {
    return inLeft == std::vector<float>(kFrames, 0.5F) &&
           inRight == std::vector<float>(kFrames, -0.5F) &&
           outLeft == std::vector<float>(kFrames, 7.0F) &&
           outRight == std::vector<float>(kFrames, -7.0F);
  }
};

enum class Callback { process, processReplacing };

void runAudio(const Plugin& plugin, Callback callback, Buffers& buffers,
              VstInt32 frames = Buffers::kFrames) {
  if (callback == Callback::process) {
    plugin.process(buffers.inputs.data(), buffers.outputs.data(), frames);
  } else {
    plugin.processReplacing(buffers.inputs.data(), buffers.outputs.data(), frames);
  }
}

void runAudio(const Plugin& plugin) {
  Buffers buffers;
  runAudio(plugin, Callback::processReplacing, buffers);
}

// Every test starts from a block that holds an all-zero frame, published by a display request
// of a fresh bridge instance, and with no live instance alive.
class LivePlugin : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(processPublicationClaim(1).holder(), nullptr) << "a live instance was left open";
    ASSERT_TRUE(probe);
    ASSERT_EQ(probe.paramDisplay(0), "      0");
    ASSERT_EQ(reader.status(), BlockStatus::open);
    ASSERT_EQ(blockWords(reader), std::vector<std::uint32_t>(kFrameWords, 0));
  }

  static Plugin createLive() {
    Plugin plugin = Plugin::create(&livePluginMain);
    EXPECT_TRUE(plugin);
    return plugin;
  }

  FixtureHost host;
  // Made first, so that the block exists for the reader.
  const Plugin probe = Plugin::create();
  const FrameReader reader;
};

// The host sees the bridge in every field of the record but the unique ID and the parameter
// count (the channels and the universe), and the bridge's program name.
TEST_F(LivePlugin, RecordIsTheBridgesButForItsUniqueIdAndParameterCount) {
  const Plugin bridge = Plugin::create();
  const Plugin live = createLive();
  ASSERT_TRUE(bridge && live);

  // Byte for byte, padding included: the host sees all of them.
  AEffect expected;
  std::memcpy(&expected, bridge.record(), sizeof expected);
  expected.uniqueID = kLiveUniqueId;
  expected.numParams = 513;
  expected.object = live.record()->object;
  std::array<unsigned char, sizeof(AEffect)> want{};
  std::array<unsigned char, sizeof(AEffect)> got{};
  std::memcpy(want.data(), &expected, sizeof expected);
  std::memcpy(got.data(), live.record(), sizeof expected);
  EXPECT_EQ(got, want);
  EXPECT_EQ(live.programName(), "Luminastrator");
  EXPECT_NE(dynamic_cast<DmxBridgeLive*>(EffectCore::fromRecord(live.record())), nullptr);
}

TEST_F(LivePlugin, EntryMakesNoInstanceForAHostThatAnswersZeroToTheVersionQuery) {
  host.answer(audioMasterVersion, 0);
  EXPECT_EQ(livePluginMain(FixtureHost::callback()), nullptr);
  EXPECT_EQ(livePluginMain(nullptr), nullptr);
  EXPECT_EQ(processPublicationClaim(1).holder(), nullptr);
}

struct AudioCase {
  const char* name;
  Callback callback;
  VstInt32 frames;
  bool nullBuffers;
  friend void PrintTo(const AudioCase& row, std::ostream* out) { *out << row.name; }
};

class LiveAudio : public LivePlugin, public testing::WithParamInterface<AudioCase> {};

TEST_P(LiveAudio, PublishesEveryChannelAndLeavesTheBuffersAsTheyWere) {
  const AudioCase& row = GetParam();
  const Plugin live = createLive();
  const LevelOf levelOf = levelsNumbered(1);
  setEveryLevel(live, levelOf);
  Buffers buffers;

  if (row.nullBuffers && row.callback == Callback::process) {
    live.process(nullptr, nullptr, 0);
  } else if (row.nullBuffers) {
    live.processReplacing(nullptr, nullptr, 0);
  } else {
    runAudio(live, row.callback, buffers, row.frames);
  }

  EXPECT_EQ(blockWords(reader), frameOf(levelOf));
  EXPECT_TRUE(buffers.untouched());
}

INSTANTIATE_TEST_SUITE_P(
    Callbacks, LiveAudio,
    testing::Values(AudioCase{"ProcessNone", Callback::process, 0, false},
                    AudioCase{"ProcessOne", Callback::process, 1, false},
                    AudioCase{"ProcessBlock", Callback::process, 512, false},
                    AudioCase{"ProcessNullBuffers", Callback::process, 0, true},
                    AudioCase{"ReplacingNone", Callback::processReplacing, 0, false},
                    AudioCase{"ReplacingOne", Callback::processReplacing, 1, false},
                    AudioCase{"ReplacingBlock", Callback::processReplacing, 512, false},
                    AudioCase{"ReplacingNullBuffers", Callback::processReplacing, 0, true}),
    [](const testing::TestParamInfo<AudioCase>& info) { return std::string(info.param.name); });

// What a display request publishes for a channel and what an audio callback publishes for it
// are the same bits, whatever the level.
TEST_F(LivePlugin, EachEntryIsTheOneADisplayRequestPublishes) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float levels[] = {0.0F,
                          -0.0F,
                          0.1F,
                          0.5F,
                          1.0F,
                          1.0F / 255.0F,
                          std::nextafter(1.0F / 255.0F, 0.0F),
                          std::nextafter(1.0F / 255.0F, 1.0F),
                          1.5F,
                          -0.5F,
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::max(),
                          kInf,
                          -kInf,
                          std::numeric_limits<float>::quiet_NaN()};
  const Plugin bridge = Plugin::create();
  const Plugin live = createLive();
  for (std::size_t row = 0; row < std::size(levels); ++row) {
    const auto channel = static_cast<VstInt32>(row * 37);
    bridge.setParameter(channel, levels[row]);
    live.setParameter(channel, levels[row]);

    bridge.paramDisplay(channel);
    const std::uint32_t displayed = reader.word(1 + static_cast<std::size_t>(channel));
    runAudio(live);

    EXPECT_EQ(reader.word(1 + static_cast<std::size_t>(channel)), displayed)
        << "level " << levels[row] << " on channel index " << channel;
  }
}

TEST_F(LivePlugin, DisplayRequestsPublishAsTheBridgesDo) {
  const Plugin live = createLive();
  live.setParameter(3, 1.0F);
  live.setParameter(4, 0.5F);

  EXPECT_EQ(live.paramDisplay(3), "    255");

  std::vector<std::uint32_t> want(kFrameWords, 0);
  want[4] = std::bit_cast<std::uint32_t>(255.0F);
  EXPECT_EQ(blockWords(reader), want) << "only the asked channel's entry is brought up to date";
}

TEST_F(LivePlugin, OnlyTheFirstLiveInstanceMadePublishesFromItsAudioCallbacks) {
  const Plugin first = createLive();
  const Plugin second = createLive();
  setEveryLevel(first, levelsNumbered(1));
  setEveryLevel(second, levelsNumbered(2));

  runAudio(second);
  EXPECT_EQ(blockWords(reader), std::vector<std::uint32_t>(kFrameWords, 0));

  runAudio(first);
  EXPECT_EQ(blockWords(reader), frameOf(levelsNumbered(1)));

  // The other one still publishes on display requests; the owner's next block puts its own
  // image back.
  second.paramDisplay(7);
  EXPECT_EQ(reader.channel(7), levelsNumbered(2)(7) * kLevelScale);
  EXPECT_EQ(reader.channel(8), 0.0F);
  runAudio(second);
  EXPECT_EQ(reader.channel(8), 0.0F);
  runAudio(first);
  EXPECT_EQ(blockWords(reader), frameOf(levelsNumbered(1)));
}

TEST_F(LivePlugin, WhenTheOwnerClosesTheNextLiveInstanceToRunAudioTakesOver) {
  Plugin owner = createLive();
  const Plugin waiting = createLive();
  const Plugin taker = createLive();
  setEveryLevel(waiting, levelsNumbered(2));
  setEveryLevel(taker, levelsNumbered(3));
  ASSERT_EQ(owner.close(), 1);

  runAudio(taker);
  EXPECT_EQ(blockWords(reader), frameOf(levelsNumbered(3)));

  runAudio(waiting);
  const Plugin later = createLive();
  setEveryLevel(later, levelsNumbered(4));
  runAudio(later);
  EXPECT_EQ(blockWords(reader), frameOf(levelsNumbered(3)));
}

// The bridge never publishes from audio, and takes no part in the claim.
TEST_F(LivePlugin, BridgeInstancesNeitherPublishFromAudioNorKeepTheClaim) {
  const Plugin bridge = Plugin::create();
  setEveryLevel(bridge, levelsNumbered(1));
  Buffers buffers;
  runAudio(bridge, Callback::process, buffers);
  runAudio(bridge, Callback::processReplacing, buffers);
  EXPECT_EQ(blockWords(reader), std::vector<std::uint32_t>(kFrameWords, 0));

  const Plugin live = createLive();
  setEveryLevel(live, levelsNumbered(2));
  runAudio(live);
  EXPECT_EQ(blockWords(reader), frameOf(levelsNumbered(2)));
}

// A whole session of audio blocks as a host plays it: automation between the blocks, both
// callbacks, a second live instance that moves to universe 2 and back now and then, the owner
// closing and the other taking over. The audio thread must never take memory from the heap,
// which can block for an unbounded time.
TEST_F(LivePlugin, ASessionOfAudioCallbacksAllocatesNothing) {
  if (!allocationCountingWorks()) GTEST_SKIP() << "a sanitizer owns the allocation functions";
  Plugin owner = createLive();
  const Plugin other = createLive();
  Buffers buffers;
  const std::size_t before = allocationsOnThisThread();

  constexpr int kBlocks = 2000;
  constexpr int kOwnerCloses = kBlocks / 2;
  for (int block = 0; block < kBlocks; ++block) {
    const VstInt32 channel = block % 512;
    const float level = static_cast<float>(block % 256) / 255.0F;
    const Callback callback = block % 2 == 0 ? Callback::process : Callback::processReplacing;
    if (block == kOwnerCloses) owner.close();
    if (block < kOwnerCloses) {
      owner.setParameter(channel, level);
      runAudio(owner, callback, buffers);
    }
    if (block % 400 == 200) other.setParameter(kUniverseParameter, valueOfUniverse(2));
    if (block % 400 == 300) other.setParameter(kUniverseParameter, valueOfUniverse(1));
    other.setParameter(channel, 1.0F - level);
    runAudio(other, callback, buffers);
  }

  EXPECT_EQ(allocationsOnThisThread(), before);
  const int last = kBlocks - 1;
  EXPECT_EQ(reader.channel(last % 512),
            (1.0F - static_cast<float>(last % 256) / 255.0F) * kLevelScale)
      << "the other instance took over";
}

// --- The universe: parameter 512 chooses the block an instance publishes into.

// Plays audio blocks of plugin, a few milliseconds apart, until done() holds; false when it
// still does not after a few seconds. A block a universe's follower has not mapped yet is mapped
// by the watcher's thread within a second.
bool playUntil(const Plugin& plugin, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    runAudio(plugin);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The words of universe's block, read afresh; empty when there is no such block.
std::vector<std::uint32_t> universeWords(unsigned universe) {
  const FrameReader reader(universeBlockName(universe));
  if (reader.status() != BlockStatus::open) return {};
  return blockWords(reader);
}

const std::vector<std::uint32_t> kZeroFrame(kFrameWords, 0);

// Every test starts as LivePlugin does, with the blocks of universes 2 and 3 holding all-zero
// frames as well: other tests of the same run may have left frames there.
class LiveUniverse : public LivePlugin {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LivePlugin::SetUp());
    for (const unsigned universe : {2U, 3U}) {
      Plugin zeroes = createLive();
      zeroes.setParameter(kUniverseParameter, valueOfUniverse(universe));
      zeroes.paramDisplay(0);
      ASSERT_EQ(universeWords(universe), kZeroFrame) << "universe " << universe;
    }
  }
};

TEST_F(LiveUniverse, TheParameterAfterTheChannelsIsTheUniverse) {
  const Plugin live = createLive();

  EXPECT_EQ(live.paramName(kUniverseParameter), "Universe");
  EXPECT_EQ(live.paramLabel(kUniverseParameter), "");
  EXPECT_EQ(live.paramDisplay(kUniverseParameter), "1");
  EXPECT_EQ(live.getParameter(kUniverseParameter), 0.0F);
  EXPECT_EQ(live.dispatch(effCanBeAutomated, kUniverseParameter), 0) << "a patch choice, no cue";
  // The channels stay as the bridge has them.
  EXPECT_EQ(live.dispatch(effCanBeAutomated, 0), 1);
  EXPECT_EQ(live.dispatch(effCanBeAutomated, 511), 1);
  EXPECT_EQ(live.paramName(511), "   512ch  ");
  EXPECT_EQ(live.paramLabel(511), "   DMX512   ");
  EXPECT_EQ(live.paramName(513), "");
  EXPECT_EQ(live.paramDisplay(513), "");
}

struct ChoiceCase {
  float value;
  const char* universe;
};

// The value as stored, read back exactly (Ardour saves it that way and restores from it), and
// the universe it shows.
TEST_F(LiveUniverse, AValueChoosesTheNearestOfTheSixtyFourUniverses) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const ChoiceCase cases[] = {
      {0.0F, "1"},         {valueOfUniverse(2), "2"},
      {0.5F / 63.0F, "2"}, {std::nextafter(0.5F / 63.0F, 0.0F), "1"},
      {0.5F, "33"},        {valueOfUniverse(63), "63"},
      {1.0F, "64"},        {-0.25F, "1"},
      {1.5F, "64"},        {-kInf, "1"},
      {kInf, "64"},        {std::numeric_limits<float>::quiet_NaN(), "1"},
  };
  const Plugin live = createLive();
  for (const ChoiceCase& row : cases) {
    live.setParameter(kUniverseParameter, row.value);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(live.getParameter(kUniverseParameter)),
              std::bit_cast<std::uint32_t>(row.value))
        << row.value;
    EXPECT_EQ(live.paramDisplay(kUniverseParameter), row.universe) << row.value;
  }
  // What a host's generic view sends for each universe shows that universe.
  for (unsigned universe = 1; universe <= 64; ++universe) {
    live.setParameter(kUniverseParameter, valueOfUniverse(universe));
    EXPECT_EQ(live.paramDisplay(kUniverseParameter), std::to_string(universe));
  }
}

// No other test of the unit suite publishes into universe 40, so its block is new to this
// process (also where several cases share one): the audio path publishes nothing until the
// watcher's thread has mapped it, then the whole image.
TEST_F(LiveUniverse, AudioPublishesTheWholeImageIntoTheChosenUniverseOnceItsBlockIsMapped) {
  const Plugin live = createLive();
  setEveryLevel(live, levelsNumbered(1));
  live.setParameter(kUniverseParameter, valueOfUniverse(40));

  ASSERT_TRUE(playUntil(live, [] { return universeWords(40) == frameOf(levelsNumbered(1)); }));
  EXPECT_EQ(blockWords(reader), kZeroFrame) << "universe 1's block was written";

  // Back to universe 1 with other levels: the old block keeps the last frame it got.
  setEveryLevel(live, levelsNumbered(2));
  live.setParameter(kUniverseParameter, valueOfUniverse(1));
  runAudio(live);
  EXPECT_EQ(blockWords(reader), frameOf(levelsNumbered(2)));
  EXPECT_EQ(universeWords(40), frameOf(levelsNumbered(1)));
}

TEST_F(LiveUniverse, DisplayRequestsPublishIntoTheChosenUniverse) {
  const Plugin live = createLive();
  live.setParameter(3, 1.0F);
  live.setParameter(kUniverseParameter, valueOfUniverse(3));

  EXPECT_EQ(live.paramDisplay(3), "    255");

  std::vector<std::uint32_t> want(kFrameWords, 0);
  want[4] = std::bit_cast<std::uint32_t>(255.0F);
  EXPECT_EQ(universeWords(3), want);
  EXPECT_EQ(blockWords(reader), kZeroFrame);
  EXPECT_EQ(universeWords(2), kZeroFrame);
}

TEST_F(LiveUniverse, TwoInstancesOnTwoUniversesBothPublishFromTheirAudio) {
  const Plugin first = createLive();
  const Plugin second = createLive();
  setEveryLevel(first, levelsNumbered(1));
  setEveryLevel(second, levelsNumbered(2));
  second.setParameter(kUniverseParameter, valueOfUniverse(2));

  runAudio(first);
  runAudio(second);

  EXPECT_EQ(blockWords(reader), frameOf(levelsNumbered(1)));
  EXPECT_EQ(universeWords(2), frameOf(levelsNumbered(2)));
}

// The claim holds per universe: whoever leaves a universe gives its claim there up, the next
// instance there to play takes it, and one that comes to a universe already held waits.
TEST_F(LiveUniverse, AnInstanceThatLeavesAUniverseGivesItsClaimThereUp) {
  const Plugin holder = createLive();
  const Plugin waiting = createLive();
  setEveryLevel(holder, levelsNumbered(1));
  setEveryLevel(waiting, levelsNumbered(2));
  runAudio(waiting);
  runAudio(holder);
  ASSERT_EQ(blockWords(reader), frameOf(levelsNumbered(1)));

  holder.setParameter(kUniverseParameter, valueOfUniverse(2));
  runAudio(waiting);
  runAudio(holder);
  EXPECT_EQ(blockWords(reader), frameOf(levelsNumbered(2)));
  EXPECT_EQ(universeWords(2), frameOf(levelsNumbered(1)));

  waiting.setParameter(kUniverseParameter, valueOfUniverse(2));
  runAudio(waiting);
  EXPECT_EQ(universeWords(2), frameOf(levelsNumbered(1))) << "universe 2 is the holder's";
  EXPECT_EQ(processPublicationClaim(1).holder(), nullptr);
}

}  // namespace
