// Host threads set levels and ask for display texts of the same channels at once while the DMX
// output program reads the block. Every value anyone sees must be one that was really written:
// a level, a text or a block entry made of two halves of different values would be a torn one.
// Built with ThreadSanitizer, the same test also shows that none of these accesses is a data race.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "host/opcodes.h"
#include "tests/support/fixture_host.h"
#include "tools/dmxframe/frame_reader.h"

namespace {

constexpr VstInt32 kSharedChannels = 16;
constexpr int kRounds = 2000;

// Two levels whose float32 words, and those of their products with 255, differ in every half.
constexpr float kLevelA = 0.123456F;  // publishes 31.48128..., shows "     31"
constexpr float kLevelB = 0.876543F;  // publishes 223.51846..., shows "    223"

bool isWrittenLevel(float level) {
  const auto word = std::bit_cast<std::uint32_t>(level);
  return word == 0 || word == std::bit_cast<std::uint32_t>(kLevelA) ||
         word == std::bit_cast<std::uint32_t>(kLevelB);
}

bool isPublishedEntry(float entry) {
  const auto word = std::bit_cast<std::uint32_t>(entry);
  return word == 0 || word == std::bit_cast<std::uint32_t>(kLevelA * 255.0F) ||
         word == std::bit_cast<std::uint32_t>(kLevelB * 255.0F);
}

bool isShownText(const char* text) {
  return std::strcmp(text, "      0") == 0 || std::strcmp(text, "     31") == 0 ||
         std::strcmp(text, "    223") == 0;
}

TEST(ChannelConcurrency, NoLevelTextOrEntryIsEverSeenTorn) {
  FixtureHost host;
  Plugin plugin = Plugin::create();
  const FrameReader reader;
  ASSERT_EQ(reader.status(), BlockStatus::open);
  AEffect* const effect = plugin.record();
  // The block still holds whatever an earlier test published; this instance's all-zero image
  // replaces it before the reader starts.
  ASSERT_EQ(plugin.paramDisplay(0), "      0");

  std::atomic<int> badLevels{0};
  std::atomic<int> badTexts{0};
  std::atomic<int> badEntries{0};
  std::atomic<int> hostThreadsRunning{0};

  const auto setter = [&](int seed) {
    for (int round = 0; round < kRounds; ++round) {
      const VstInt32 channel = (round * 7 + seed) % kSharedChannels;
      effect->setParameter(effect, channel, (round + seed) % 2 == 0 ? kLevelA : kLevelB);
      if (!isWrittenLevel(effect->getParameter(effect, (channel + 1) % kSharedChannels))) {
        ++badLevels;
      }
    }
    --hostThreadsRunning;
  };
  const auto displayer = [&](int seed) {
    std::array<char, 16> text{};
    for (int round = 0; round < kRounds; ++round) {
      const VstInt32 channel = (round * 5 + seed) % kSharedChannels;
      effect->dispatcher(effect, effGetParamDisplay, channel, 0, text.data(), 0.0F);
      if (!isShownText(text.data())) ++badTexts;
    }
    --hostThreadsRunning;
  };
  const auto dmxOutput = [&] {
    do {
      for (std::size_t channel = 0; channel < kSharedChannels; ++channel) {
        if (!isPublishedEntry(reader.channel(channel))) ++badEntries;
      }
    } while (hostThreadsRunning.load() > 0);
  };

  hostThreadsRunning = 4;
  std::vector<std::thread> threads;
  threads.emplace_back(setter, 0);
  threads.emplace_back(setter, 1);
  threads.emplace_back(displayer, 0);
  threads.emplace_back(displayer, 3);
  threads.emplace_back(dmxOutput);
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(badLevels.load(), 0);
  EXPECT_EQ(badTexts.load(), 0);
  EXPECT_EQ(badEntries.load(), 0);
}

}  // namespace
