#include "bridge/word_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bridge/channel_texts.h"
#include "bridge/dmx_frame.h"

namespace {

constexpr std::uint32_t kUntouched = 0xA5A5A5A5U;

// Room before and after the words written, so that a stray store at either end shows.
constexpr std::size_t kGuardWords = 16;

// A destination that starts on a cache line, so each test places its words exactly.
struct alignas(64) Destination {
  std::atomic<std::uint32_t> words[2 * kGuardWords + 8 + kChannelCount];
};

// Levels whose products are hard to get exactly right: the neighbours of 1/255, subnormal
// numbers, products that overflow, both zeros, infinities and NaN, between ordinary levels.
float levelOf(std::size_t index) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float awkward[] = {
      1.0F / 255.0F,
      std::nextafter(1.0F / 255.0F, 0.0F),
      std::nextafter(1.0F / 255.0F, 1.0F),
      std::numeric_limits<float>::denorm_min(),
      -std::numeric_limits<float>::denorm_min(),
      std::numeric_limits<float>::min(),
      std::numeric_limits<float>::max(),
      -0.0F,
      kInf,
      -kInf,
      std::numeric_limits<float>::quiet_NaN(),
      -1.5F,
  };
  if (index % 3 == 0) return awkward[(index / 3) % std::size(awkward)];
  return static_cast<float>(index) / 511.0F;
}

std::string nameOf(WordScale way) { return way == WordScale::avx ? "Avx" : "WordByWord"; }

// Every way, at every word offset from a 32-byte boundary, for counts that end before the first
// aligned chunk, inside a chunk, on a chunk boundary, past a group of chunks and for every
// channel. The source starts one word past a 32-byte boundary, as the levels of an instance do
// against its entries.
class ScaleWords : public testing::TestWithParam<std::tuple<WordScale, std::size_t, std::size_t>> {
};

TEST_P(ScaleWords, StoresExactlyTheFloatProductOfEachWordInPlace) {
  const auto [way, offset, count] = GetParam();
  if (!canScaleWith(way)) GTEST_SKIP() << "this build or processor lacks the way";

  struct alignas(32) Source {
    std::atomic<float> levels[1 + kChannelCount];
  };
  auto source = std::make_unique<Source>();
  for (std::size_t i = 0; i < count; ++i) source->levels[1 + i] = levelOf(i);
  auto destination = std::make_unique<Destination>();
  for (auto& word : destination->words) word = kUntouched;
  const std::size_t first = kGuardWords + offset;

  scaleWordsWith(way, destination->words + first, source->levels + 1, count, kLevelScale);

  for (std::size_t i = 0; i < std::size(destination->words); ++i) {
    const bool written = i >= first && i < first + count;
    const std::uint32_t want =
        written ? std::bit_cast<std::uint32_t>(levelOf(i - first) * kLevelScale) : kUntouched;
    ASSERT_EQ(destination->words[i], want)
        << "word " << i << " of the destination, the products starting at " << first;
  }
}

std::string caseName(const testing::TestParamInfo<ScaleWords::ParamType>& info) {
  const auto& [way, offset, count] = info.param;
  return nameOf(way) + "_offset" + std::to_string(offset) + "_count" + std::to_string(count);
}

INSTANTIATE_TEST_SUITE_P(WaysOffsetsAndCounts, ScaleWords,
                         testing::Combine(testing::Values(WordScale::wordByWord, WordScale::avx),
                                          testing::Range<std::size_t>(0, 8),
                                          testing::Values<std::size_t>(0, 1, 7, 8, 9, 31, 32, 33,
                                                                       40, 511, kChannelCount)),
                         caseName);

// The way the plug-in takes is one of those above.
TEST(ScaleWordsFastest, GivesTheSameProducts) {
  std::vector<std::atomic<float>> levels(kChannelCount);
  for (std::size_t i = 0; i < kChannelCount; ++i) levels[i] = levelOf(i);
  auto destination = std::make_unique<Destination>();

  scaleWords(destination->words + 1, levels.data(), kChannelCount, kLevelScale);

  for (std::size_t i = 0; i < kChannelCount; ++i) {
    ASSERT_EQ(destination->words[1 + i], std::bit_cast<std::uint32_t>(levelOf(i) * kLevelScale))
        << "word " << i;
  }
}

}  // namespace
