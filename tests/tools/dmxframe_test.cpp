#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "tools/dmxframe/frame_format.h"
#include "tools/dmxframe/frame_reader.h"

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct DmxCase {
  float entry;
  int dmx;
};

class DmxValue : public testing::TestWithParam<DmxCase> {};

struct RangeCase {
  const char* text;
  std::optional<std::size_t> first;
  std::size_t last;
};

class ChannelRangeText : public testing::TestWithParam<RangeCase> {};

}  // namespace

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

TEST_P(ChannelRangeText, AcceptsOnlyRangesWithinTheChannels) {
  const RangeCase& range = GetParam();
  const auto parsed = parseChannelRange(range.text);
  ASSERT_EQ(parsed.has_value(), range.first.has_value()) << range.text;
  if (!parsed) return;
  EXPECT_EQ(parsed->first, *range.first);
  EXPECT_EQ(parsed->last, range.last);
}

INSTANTIATE_TEST_SUITE_P(Texts, ChannelRangeText,
                         testing::Values(RangeCase{"1-512", 1, 512}, RangeCase{"7-9", 7, 9},
                                         RangeCase{"40", 40, 40}, RangeCase{"512", 512, 512},
                                         RangeCase{"0-3", {}, 0}, RangeCase{"1-513", {}, 0},
                                         RangeCase{"9-7", {}, 0}, RangeCase{"3-", {}, 0},
                                         RangeCase{"-3", {}, 0}, RangeCase{"", {}, 0},
                                         RangeCase{"1-2-3", {}, 0}, RangeCase{" 1-2", {}, 0},
                                         RangeCase{"a-b", {}, 0}));

TEST(DmxframeGrid, LeadsEachRowWithTheNumberOfItsFirstChannel) {
  std::vector<ChannelEntry> entries;
  for (std::size_t channel = 3; channel <= 20; ++channel) {
    entries.push_back({channel, static_cast<float>(channel)});
  }

  const std::string grid = formatGrid("block", 16416, entries, GridValues::dmx);

  EXPECT_EQ(grid,
            "block, 16416 bytes\n"
            "  ch  +0  +1  +2  +3  +4  +5  +6  +7  +8  +9 +10 +11 +12 +13 +14 +15\n"
            "   3   3   4   5   6   7   8   9  10  11  12  13  14  15  16  17  18\n"
            "  19  19  20\n");
}

TEST(DmxframeShortBlock, SaysWhichChannelsTheBlockHolds) {
  EXPECT_EQ(shortBlockNote(kFrameBytes, kChannelCount), "");
  EXPECT_EQ(shortBlockNote(1000, 249),
            "the block is 1000 bytes, smaller than a 16416-byte frame: it holds channels 1-249 "
            "only");
}
