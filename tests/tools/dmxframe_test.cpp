#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tools/dmxframe/frame_format.h"
#include "tools/dmxframe/frame_reader.h"
#include "tools/dmxframe/live_view.h"
#include "tools/dmxframe/options.h"

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct RangeCase {
  const char* text;
  std::optional<std::size_t> first;
  std::size_t last;
};

class ChannelRangeText : public testing::TestWithParam<RangeCase> {};

}  // namespace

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

namespace {

// The fields of a raw grid row after its leading channel number.
std::vector<std::string> rawFields(const std::string& row) {
  std::vector<std::string> fields;
  for (std::size_t at = 4; at < row.size(); at += kRawColumnWidth) {
    fields.push_back(row.substr(at, kRawColumnWidth));
  }
  return fields;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

}  // namespace

// Levels a user sets, and the widest floats a block can hold: every value keeps a blank before
// it inside its own column and reads back as the float that was published.
TEST(DmxframeRawGrid, KeepsEveryFloatInItsOwnColumn) {
  const std::vector<float> floats = {0.123F * 255.0F,
                                     0.777F * 255.0F,
                                     0.333333F * 255.0F,
                                     0.999999F * 255.0F,
                                     -3.40282347e+38F,
                                     -1.00000005e-38F,
                                     -1.17549435e-38F,
                                     -1.40129846e-45F,
                                     -kInfinity,
                                     kNaN,
                                     -0.0F,
                                     254.999985F};
  std::vector<ChannelEntry> entries;
  for (std::size_t i = 0; i < floats.size(); ++i) entries.push_back({i + 1, floats[i]});

  const auto lines = linesOf(formatGrid("block", 16416, entries, GridValues::raw));

  ASSERT_EQ(lines.size(), 2 + floats.size() / 4);
  std::size_t next = 0;
  for (std::size_t row = 2; row < lines.size(); ++row) {
    for (const std::string& field : rawFields(lines[row])) {
      ASSERT_EQ(field.size(), static_cast<std::size_t>(kRawColumnWidth)) << lines[row];
      EXPECT_EQ(field.front(), ' ') << "runs into the column before: " << lines[row];
      const std::size_t start = field.find_first_not_of(' ');
      const float wanted = floats[next++];
      if (std::isnan(wanted)) {
        EXPECT_NE(field.find("nan"), std::string::npos) << field;
        continue;
      }
      float back = 0.0F;
      const auto [end, error] =
          std::from_chars(field.data() + start, field.data() + field.size(), back);
      EXPECT_EQ(error, std::errc{}) << field;
      EXPECT_EQ(end, field.data() + field.size()) << field;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(wanted)) << field;
    }
  }
  EXPECT_EQ(next, floats.size());
  EXPECT_EQ(lines[1], "  ch              +0              +1              +2              +3");
}

// A row of either grid fits an 80-column terminal.
TEST(DmxframeGrid, RowsFitEightyColumns) {
  std::vector<ChannelEntry> entries;
  for (std::size_t channel = 1; channel <= kChannelCount; ++channel) {
    entries.push_back({channel, -3.40282347e+38F});
  }
  for (const GridValues values : {GridValues::dmx, GridValues::raw}) {
    for (const std::string& line : linesOf(formatGrid("block", 16416, entries, values))) {
      EXPECT_LE(line.size(), 80U) << line;
    }
  }
}

struct BarCase {
  float entry;
  bool changed;
  bool escapes;
  const char* line;
};

class DmxframeBars : public testing::TestWithParam<BarCase> {};

TEST_P(DmxframeBars, ShowTheValueAsABarAcrossTheWidth) {
  const BarCase& bar = GetParam();
  const auto lines = formatBars({{12, bar.entry}}, {bar.changed}, 32, bar.escapes);
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0], bar.line);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DmxframeBars,
    testing::Values(BarCase{0.0F, false, false, "  12   0  [                    ]"},
                    BarCase{127.5F, false, false, "  12 127  [#########           ]"},
                    BarCase{255.0F, false, false, "  12 255  [####################]"},
                    BarCase{kNaN, false, false, "  12   0  [                    ]"},
                    BarCase{1e30F, true, false, "  12 255* [####################]"},
                    BarCase{63.75F, true, true, "\x1b[7m  12  63\x1b[0m* [####                ]"}));

TEST(DmxframeLiveView, FitsTheScreenAndSaysWhatIsLeftOut) {
  const std::vector<std::string> lines = {"title", "0123456789", "\x1b[7mab\x1b[0mcdefgh", "4",
                                          "5"};
  EXPECT_EQ(fitToScreen(lines, {80, 5}), lines);
  const auto fitted = fitToScreen(lines, {6, 3});
  ASSERT_EQ(fitted.size(), 3U);
  EXPECT_EQ(fitted[1], "012345");
  EXPECT_EQ(fitted[2], "... 3 ");  // the note, cut to the width too
  EXPECT_EQ(fitToScreen({"\x1b[7mab\x1b[0mcdefgh"}, {4, 3})[0], "\x1b[7mab\x1b[0mcd");
  EXPECT_EQ(fitToScreen(lines, {80, 4})[3],
            "... 2 more lines: choose fewer channels with --channels A-B");
}

// In place: home, every line cleared to its end, the rest cleared, and no final newline that
// would scroll a full screen.
TEST(DmxframeLiveView, RedrawsInPlaceWithoutScrolling) {
  LiveView view(Drawing::inPlace);
  const std::string once = view.refresh({"a", "b"});
  EXPECT_EQ(once, "\x1b[Ha\x1b[K\nb\x1b[K\x1b[J");
  EXPECT_EQ(view.refresh({"a", "b"}), once);
}

TEST(DmxframeLiveView, PrintsPlainFramesOnlyWhenTheyChange) {
  LiveView view(Drawing::plain);
  EXPECT_EQ(view.refresh({"a", "b"}), "a\nb\n\n");
  EXPECT_EQ(view.refresh({"a", "b"}), "");
  EXPECT_EQ(view.refresh({"a", "c"}), "a\nc\n\n");
}

TEST(DmxframeChanges, AreHighlightedForAMomentAfterTheyHappen) {
  ChangeTracker tracker;
  const ChangeTracker::Clock::time_point start{};
  const auto at = [&](int ms) { return start + std::chrono::milliseconds(ms); };
  using Flags = std::vector<bool>;
  EXPECT_EQ(tracker.update({{1, 10.0F}, {2, 20.0F}}, at(0)), (Flags{false, false}));
  EXPECT_EQ(tracker.update({{1, 10.9F}, {2, 21.0F}}, at(100)), (Flags{false, true}));
  EXPECT_EQ(tracker.update({{1, 10.0F}, {2, 21.0F}}, at(1000)), (Flags{false, true}));
  EXPECT_EQ(tracker.update({{1, 10.0F}, {2, 21.0F}}, at(1100)), (Flags{false, false}));
}

struct OptionsCase {
  std::vector<std::string_view> args;
  int exitCode;      // -1: the options are good
  const char* said;  // a piece of the error line, or of the help text
};

class DmxframeOptionLines : public testing::TestWithParam<OptionsCase> {};

TEST_P(DmxframeOptionLines, AreReadOrRefusedInOneLine) {
  const OptionsCase& line = GetParam();
  const ParsedDmxframeOptions parsed = parseDmxframeOptions(line.args);
  if (line.exitCode < 0) {
    EXPECT_TRUE(parsed.outcome.proceed) << parsed.outcome.error;
    return;
  }
  EXPECT_FALSE(parsed.outcome.proceed);
  EXPECT_EQ(parsed.outcome.exitCode, line.exitCode);
  const std::string& text = line.exitCode == 0 ? parsed.outcome.output : parsed.outcome.error;
  EXPECT_NE(text.find(line.said), std::string::npos) << text;
  if (line.exitCode != 0) {
    EXPECT_TRUE(text.starts_with("dmxframe: ")) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DmxframeOptionLines,
    testing::Values(OptionsCase{{}, -1, ""}, OptionsCase{{"--raw", "--channels", "3-9"}, -1, ""},
                    OptionsCase{{"--watch", "--bars", "1-16"}, -1, ""},
                    OptionsCase{{"--json", "--channels=7"}, -1, ""},
                    OptionsCase{{"--help"}, 0, "--bars A-B"},
                    OptionsCase{{"--channels", "0-3"}, 2, "--channels: must be A-B"},
                    OptionsCase{{"--bars", "9-7"}, 2, "--bars: must be A-B"},
                    OptionsCase{{"--channels"}, 2, "--channels"},
                    OptionsCase{{"--json", "--watch"}, 2, "--json excludes --watch"},
                    OptionsCase{{"--bars", "1-4", "--channels", "1-4"}, 2, "excludes"},
                    OptionsCase{{"--colour"}, 2, "--colour"}, OptionsCase{{"frame"}, 2, "frame"}));

TEST(DmxframeOptions, TakeTheRangeFromTheBars) {
  const ParsedDmxframeOptions parsed = parseDmxframeOptions({"--bars", "5-20", "--watch"});
  ASSERT_TRUE(parsed.outcome.proceed) << parsed.outcome.error;
  EXPECT_TRUE(parsed.options.bars);
  EXPECT_TRUE(parsed.options.watch);
  EXPECT_EQ(parsed.options.range.first, 5U);
  EXPECT_EQ(parsed.options.range.last, 20U);
}
