/*
 * Checks how float entries become the bytes of a universe. The first two suites pin the conversion
 * of one entry, to a DMX value and to sixteen bits, including values out of range, infinities and
 * NaN. The ToUniverse tests then run whole arrays through toUniverse, where the same rules must
 * hold at different positions and where a wide channel spreads over two slots.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

#include "tools/common/universe.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct DmxCase {
  float entry;
  int dmx;
};

class DmxValue : public testing::TestWithParam<DmxCase> {};

struct WideCase {
  float entry;
  std::uint16_t value;
};

class WideValue : public testing::TestWithParam<WideCase> {};

// Channels count from 1 and are stored one index lower, so channel 0 must not be passed. Channels
// not listed stay 0, and a channel listed twice keeps its last entry.
std::array<float, kChannelCount> entriesOf(
    std::initializer_list<std::pair<std::size_t, float>> set) {
  std::array<float, kChannelCount> entries{};
  for (const auto& [channel, entry] : set) entries[channel - 1] = entry;
  return entries;
}

}  // namespace

// The fraction is dropped, not rounded: 254.99 gives 254. Out of range values go to the nearer
// end, and NaN gives 0.
TEST_P(DmxValue, CutsToAWholeNumberWithin0To255) {
  EXPECT_EQ(dmxValue(GetParam().entry), GetParam().dmx) << GetParam().entry;
}

INSTANTIATE_TEST_SUITE_P(Entries, DmxValue,
                         testing::Values(DmxCase{0.0F, 0}, DmxCase{0.999F, 0}, DmxCase{127.5F, 127},
                                         DmxCase{254.99F, 254}, DmxCase{255.0F, 255},
                                         DmxCase{382.5F, 255}, DmxCase{1e30F, 255},
                                         DmxCase{kInfinity, 255}, DmxCase{-0.5F, 0},
                                         DmxCase{-127.5F, 0}, DmxCase{-1e30F, 0},
                                         DmxCase{-kInfinity, 0}, DmxCase{kNaN, 0}));

// The fraction is kept until after scaling: 127.5 * 257 = 32767.5, cut to 32767, whereas scaling
// the cut value 127 would give 32639.
TEST_P(WideValue, ScalesTheUnroundedEntryToSixteenBits) {
  EXPECT_EQ(wideValue(GetParam().entry), GetParam().value) << GetParam().entry;
}

// 65535 / 255 = 257 sixteen-bit steps to one published step.
INSTANTIATE_TEST_SUITE_P(Entries, WideValue,
                         testing::Values(WideCase{0.0F, 0}, WideCase{0.001F, 0},
                                         WideCase{0.004F, 1}, WideCase{1.0F, 257},
                                         WideCase{127.5F, 32767}, WideCase{254.5F, 65406},
                                         WideCase{255.0F, 65535}, WideCase{255.5F, 65535},
                                         WideCase{1e30F, 65535}, WideCase{kInfinity, 65535},
                                         WideCase{-0.5F, 0}, WideCase{-kInfinity, 0},
                                         WideCase{kNaN, 0}));

TEST(ToUniverse, CutsEachEntryToItsDmxValue) {
  const std::pair<float, int> cases[] = {
      {127.5F, 127}, {255.0F, 255}, {382.5F, 255},   {-1.0F, 0},       {kNaN, 0},
      {0.999F, 0},   {1.0F, 1},     {254.999F, 254}, {kInfinity, 255}, {-kInfinity, 0},
      {-0.0F, 0},    {1e-40F, 0},   {-kNaN, 0},      {1e30F, 255},     {-1e30F, 0},
  };
  // Every case at every position of a group of entries the compiler may convert together.
  for (std::size_t offset = 0; offset < 32; ++offset) {
    std::array<float, kChannelCount> entries{};
    for (std::size_t i = 0; i < std::size(cases); ++i) entries[offset + i] = cases[i].first;
    // The 15 cases end at index 46 at the largest offset, so they do not reach this last entry. It
    // shows that the conversion runs to the end of the array.
    entries[511] = 1.0F;

    const Universe slots = toUniverse(entries, {});

    for (std::size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(slots[offset + i], cases[i].second) << cases[i].first << " at " << offset + i;
    }
    EXPECT_EQ(slots[511], 1);
  }
}

TEST(ToUniverse, SplitsAWideChannelIntoCoarseAndFineSlots) {
  // Channel 10 is wide; channel 11's own entry is replaced by 10's fine byte, channel 12 keeps
  // its own value. Channel 511 is wide with the last slot as its fine one.
  const auto entries =
      entriesOf({{10, 127.5F}, {11, 200.0F}, {12, 127.5F}, {511, 1.0F}, {512, 90.0F}});
  // Bit n - 1 stands for channel n, the same shift as in the entries and the slots.
  WideChannels wide;
  wide.set(10 - 1);
  wide.set(511 - 1);

  const Universe slots = toUniverse(entries, wide);

  EXPECT_EQ(slots[9], 0x7F);  // 32767
  EXPECT_EQ(slots[10], 0xFF);
  EXPECT_EQ(slots[11], 127);
  EXPECT_EQ(slots[510], 0x01);  // 257
  EXPECT_EQ(slots[511], 0x01);
}
