// A host with many threads: several of them drive one instance at once (levels, display texts,
// names and labels, dispatcher reads) while a second instance publishes into the same block and
// the DMX output program reads it. Every value anyone sees must be one that was really written
// or published for that place: a torn or invented float shows up as a value outside its set.
// Built with ThreadSanitizer, the same test shows that none of these accesses is a data race.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/channel_texts.h"
#include "bridge/dmx_frame.h"
#include "host/opcodes.h"
#include "tests/support/expected_display.h"
#include "tests/support/fixture_host.h"
#include "tools/dmxframe/frame_reader.h"

namespace {

constexpr int kInstances = 2;
constexpr int kVariants = 2;
constexpr VstInt32 kSharedChannels = 32;
constexpr int kRounds = 3000;

// Level number variant of a channel in one instance: every instance, channel and variant has a
// level of its own, so the block tells whose publication an entry came from.
float levelOf(int instance, VstInt32 channel, int variant) {
  const int serial = (instance * kSharedChannels + channel) * kVariants + variant;
  return 0.001F + 0.0123F * static_cast<float>(serial);
}

std::uint32_t entryOf(int instance, VstInt32 channel, int variant) {
  return std::bit_cast<std::uint32_t>(levelOf(instance, channel, variant) * kLevelScale);
}

std::string textOf(int instance, VstInt32 channel, int variant) {
  return expectedDisplay(levelOf(instance, channel, variant));
}

// The words a block may hold in word index: an entry some instance published for that channel,
// or zero where no instance ever wrote anything.
std::vector<std::uint32_t> allowedWords(std::size_t word) {
  if (word == 0 || word > static_cast<std::size_t>(kSharedChannels)) return {0};
  const auto channel = static_cast<VstInt32>(word - 1);
  std::vector<std::uint32_t> allowed;
  for (int instance = 0; instance < kInstances; ++instance) {
    for (int variant = 0; variant < kVariants; ++variant) {
      allowed.push_back(entryOf(instance, channel, variant));
    }
  }
  return allowed;
}

bool contains(const std::vector<std::uint32_t>& words, std::uint32_t word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// True when some byte-wise mix of two different allowed words is itself allowed: then a torn
// entry could pass for a real one, and the test could not see it.
bool tearsCouldHide(const std::vector<std::uint32_t>& allowed) {
  for (const std::uint32_t a : allowed) {
    for (const std::uint32_t b : allowed) {
      if (a == b) continue;
      for (std::uint32_t mask = 1; mask < 15; ++mask) {
        std::uint32_t bytes = 0;
        for (int i = 0; i < 4; ++i) {
          if ((mask >> i & 1U) != 0) bytes |= 0xFFU << (8 * i);
        }
        const std::uint32_t mixed = (a & bytes) | (b & ~bytes);
        if (mixed != a && mixed != b && contains(allowed, mixed)) return true;
      }
    }
  }
  return false;
}

// Reads of the dispatcher that change nothing, with the answer every one of them must give.
struct CheapRead {
  VstInt32 opcode;
  VstIntPtr answer;
};

constexpr std::array<CheapRead, 10> kCheapReads{{
    {effGetProgram, 0},
    {effGetVu, 0},
    {effIdentify, 0x4E764566},
    {effCanBeAutomated, 1},
    {effGetNumProgramCategories, 1},
    {effGetPlugCategory, 0},
    {effGetTailSize, 0},
    {effKeysRequired, 1},
    {effGetVstVersion, 2300},
    {effGetCurrentMidiProgram, -1},
}};

class HostThreadsStress : public testing::Test {
 protected:
  void SetUp() override {
    for (int instance = 0; instance < kInstances; ++instance) {
      plugins.push_back(Plugin::create());
      ASSERT_TRUE(plugins.back());
    }
    // Opened once the instances have made the block.
    reader.emplace();
    ASSERT_EQ(reader->status(), BlockStatus::open);
    ASSERT_EQ(reader->wordCount(), kFrameWords);
    for (std::size_t word = 0; word < kFrameWords; ++word) allowed.push_back(allowedWords(word));
    for (const auto& words : allowed) ASSERT_FALSE(tearsCouldHide(words));
    // Every shared channel of every instance holds a level and has been displayed: both images
    // are wholly known, and the block holds one of them, not what an earlier test left there.
    for (int instance = 0; instance < kInstances; ++instance) {
      for (VstInt32 channel = 0; channel < kSharedChannels; ++channel) {
        plugins[instance].setParameter(channel, levelOf(instance, channel, 0));
        ASSERT_EQ(plugins[instance].paramDisplay(channel), textOf(instance, channel, 0));
      }
    }
  }

  // Runs the host threads to the end of their rounds and the reader until they are done.
  void run(const std::vector<std::function<void()>>& hostThreads) {
    std::atomic<int> running{static_cast<int>(hostThreads.size())};
    std::vector<std::thread> threads;
    threads.reserve(hostThreads.size() + 1);
    for (const auto& body : hostThreads) {
      threads.emplace_back([&running, &body] {
        body();
        --running;
      });
    }
    threads.emplace_back([&] {
      do {
        scanBlock();
      } while (running.load() > 0);
    });
    for (std::thread& thread : threads) thread.join();
  }

  // One pass of the DMX output program over the whole block.
  void scanBlock() {
    for (std::size_t word = 0; word < kFrameWords; ++word) {
      if (!contains(allowed[word], reader->word(word))) ++badEntries;
    }
    ++scans;
  }

  std::function<void()> setter(int instance, int seed) {
    return [this, instance, seed] {
      AEffect* const effect = plugins[instance].record();
      for (int round = 0; round < kRounds; ++round) {
        const VstInt32 channel = (round * 7 + seed) % kSharedChannels;
        effect->setParameter(effect, channel, levelOf(instance, channel, (round + seed) % 2));
        const VstInt32 other = (channel + 1) % kSharedChannels;
        const float level = effect->getParameter(effect, other);
        if (level != levelOf(instance, other, 0) && level != levelOf(instance, other, 1)) {
          ++badLevels;
        }
      }
    };
  }

  std::function<void()> displayer(int instance, int seed) {
    return [this, instance, seed] {
      AEffect* const effect = plugins[instance].record();
      std::array<char, 16> text{};
      for (int round = 0; round < kRounds; ++round) {
        const VstInt32 channel = (round * 5 + seed) % kSharedChannels;
        effect->dispatcher(effect, effGetParamDisplay, channel, 0, text.data(), 0.0F);
        if (text.data() != textOf(instance, channel, 0) &&
            text.data() != textOf(instance, channel, 1)) {
          ++badTexts;
        }
      }
    };
  }

  std::function<void()> namer(int instance) {
    return [this, instance] {
      AEffect* const effect = plugins[instance].record();
      std::array<char, 32> text{};
      for (int round = 0; round < kRounds; ++round) {
        const VstInt32 channel = round % static_cast<VstInt32>(kChannelCount);
        effect->dispatcher(effect, effGetParamName, channel, 0, text.data(), 0.0F);
        if (std::string(text.data()) != kChannelNames[channel].data()) ++badTexts;
        effect->dispatcher(effect, effGetParamLabel, channel, 0, text.data(), 0.0F);
        if (std::string(text.data()) != kChannelLabel) ++badTexts;
        effect->dispatcher(effect, effGetProgramName, 0, 0, text.data(), 0.0F);
        if (std::string(text.data()) != "Luminastrator") ++badTexts;
      }
    };
  }

  std::function<void()> dispatcherReader(int instance) {
    return [this, instance] {
      AEffect* const effect = plugins[instance].record();
      for (int round = 0; round < kRounds; ++round) {
        const CheapRead& read = kCheapReads[round % kCheapReads.size()];
        if (effect->dispatcher(effect, read.opcode, round, 0, nullptr, 0.0F) != read.answer) {
          ++badAnswers;
        }
      }
    };
  }

  FixtureHost host;
  std::vector<Plugin> plugins;
  std::optional<FrameReader> reader;
  std::vector<std::vector<std::uint32_t>> allowed;
  std::atomic<int> badLevels{0};
  std::atomic<int> badTexts{0};
  std::atomic<int> badAnswers{0};
  std::atomic<int> badEntries{0};
  std::atomic<int> scans{0};
};

TEST_F(HostThreadsStress, EveryValueSeenIsOneThatWasWrittenOrPublished) {
  run({setter(0, 0), setter(0, 1), displayer(0, 0), displayer(0, 3), namer(0), dispatcherReader(0),
       setter(1, 2), displayer(1, 1)});

  EXPECT_EQ(badLevels.load(), 0);
  EXPECT_EQ(badTexts.load(), 0);
  EXPECT_EQ(badAnswers.load(), 0);
  EXPECT_EQ(badEntries.load(), 0);
  EXPECT_GT(scans.load(), 0);
}

}  // namespace
