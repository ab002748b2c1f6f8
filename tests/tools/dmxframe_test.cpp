/*
 * Tests the parts of dmxframe that need neither a terminal nor a shared block: reading options and
 * ranges, laying out grids and bars, wrapping and fitting lines to a window, and marking changes.
 * The layout functions return lines or text instead of printing, so the tests compare exact
 * strings. Most entries come from entryOf, which derives the slot from the float the way a channel
 * that is not wide does. Time is passed in as a value, so nothing here waits.
 */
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

// An entry as dmxframe reads it from a block without --wide.
ChannelEntry entryOf(std::size_t channel, float entry) { return {channel, entry, dmxValue(entry)}; }

// An empty first means that the text must be refused; last is then not looked at.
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
  // Ends the test when one side has a range and the other has none, so that both can be
  // dereferenced after the early return.
  ASSERT_EQ(parsed.has_value(), range.first.has_value()) << range.text;
  if (!parsed) return;
  EXPECT_EQ(parsed->first, *range.first);
  EXPECT_EQ(parsed->last, range.last);
}

// Both ends are tried at the limits: 1 and 512 are accepted, 0 and 513 refused. A single number is
// a range of one channel, while a reversed range, a missing end or a leading blank is refused.
INSTANTIATE_TEST_SUITE_P(Texts, ChannelRangeText,
                         testing::Values(RangeCase{"1-512", 1, 512}, RangeCase{"7-9", 7, 9},
                                         RangeCase{"40", 40, 40}, RangeCase{"512", 512, 512},
                                         RangeCase{"0-3", {}, 0}, RangeCase{"1-513", {}, 0},
                                         RangeCase{"9-7", {}, 0}, RangeCase{"3-", {}, 0},
                                         RangeCase{"-3", {}, 0}, RangeCase{"", {}, 0},
                                         RangeCase{"1-2-3", {}, 0}, RangeCase{" 1-2", {}, 0},
                                         RangeCase{"a-b", {}, 0}));

// Each value equals its channel number, so a value in the wrong place shows at once. Channels 3 to
// 20 make 18 values: 16 and 2 in the wide layout, 8, 8 and 2 in the narrow one. The last row ends
// after its last value and is not padded.
TEST(DmxframeGrid, LeadsEachRowWithTheNumberOfItsFirstChannel) {
  std::vector<ChannelEntry> entries;
  for (std::size_t channel = 3; channel <= 20; ++channel) {
    entries.push_back(entryOf(channel, static_cast<float>(channel)));
  }

  EXPECT_EQ(joinLines(gridLines(entries, GridValues::dmx, 16)),
            "  ch  +0  +1  +2  +3  +4  +5  +6  +7  +8  +9 +10 +11 +12 +13 +14 +15\n"
            "   3   3   4   5   6   7   8   9  10  11  12  13  14  15  16  17  18\n"
            "  19  19  20\n");
  EXPECT_EQ(joinLines(gridLines(entries, GridValues::dmx, 8)),
            "  ch  +0  +1  +2  +3  +4  +5  +6  +7\n"
            "   3   3   4   5   6   7   8   9  10\n"
            "  11  11  12  13  14  15  16  17  18\n"
            "  19  19  20\n");
}

// The grid shows the slot each channel carries, which --wide makes differ from its own entry.
TEST(DmxframeGrid, ShowsTheSlotsRatherThanTheEntries) {
  // Built by hand because entryOf would give channel 2 the slot 229; here entry and slot differ,
  // and the slot must be the one shown.
  EXPECT_EQ(gridLines({{1, 255.0F, 255}, {2, 229.0F, 255}}, GridValues::dmx, 16).back(),
            "   1 255 255");
}

struct RowCase {
  GridValues values;
  int columns;
  std::size_t perRow;
};

class DmxframeGridRows : public testing::TestWithParam<RowCase> {};

// As many channels a row as fit, halving from 16 (4 raw) so that the offsets stay round; even
// the widest float keeps within the window.
TEST_P(DmxframeGridRows, FitTheWindowTheyAreLaidOutFor) {
  const RowCase& row = GetParam();
  EXPECT_EQ(gridChannelsPerRow(row.values, row.columns), row.perRow);
  // Even the narrowest windows are given one channel a row, which may be wider than the window, so
  // the width can be checked only from the minimum up.
  if (row.columns < gridRowMinimum(row.values)) return;
  std::vector<ChannelEntry> entries;
  for (std::size_t channel = 1; channel <= kChannelCount; ++channel) {
    // The lowest finite float makes a long text in the raw grid; in the dmx grid it is cut to 0.
    entries.push_back(entryOf(channel, -3.40282347e+38F));
  }
  for (const std::string& line : gridLines(entries, row.values, row.perRow)) {
    EXPECT_LE(line.size(), static_cast<std::size_t>(row.columns)) << line;
  }
}

// A row takes 4 columns for the channel number, then 4 for each dmx value or 16 for each raw one.
// Sixteen dmx values need 4 + 16 * 4 = 68 columns, so 67 falls back to 8. Two raw values need 4 +
// 2 * 16 = 36, so 35 falls back to 1. At 3 columns for dmx and 19 for raw not even one value fits,
// and the answer is still 1.
INSTANTIATE_TEST_SUITE_P(
    Widths, DmxframeGridRows,
    testing::Values(RowCase{GridValues::dmx, 200, 16}, RowCase{GridValues::dmx, 80, 16},
                    RowCase{GridValues::dmx, 68, 16}, RowCase{GridValues::dmx, 67, 8},
                    RowCase{GridValues::dmx, 60, 8}, RowCase{GridValues::dmx, 35, 4},
                    RowCase{GridValues::dmx, 8, 1}, RowCase{GridValues::dmx, 3, 1},
                    RowCase{GridValues::raw, 80, 4}, RowCase{GridValues::raw, 60, 2},
                    RowCase{GridValues::raw, 35, 1}, RowCase{GridValues::raw, 20, 1},
                    RowCase{GridValues::raw, 19, 1}));

TEST(DmxframeShortBlock, SaysWhichChannelsTheBlockHolds) {
  EXPECT_EQ(shortBlockNote(kFrameBytes, kChannelCount), "");
  // Channel n is the float at index n of the block, and index 0 carries no channel. So 1000 bytes
  // are 250 floats and hold channels up to 249, and 8 bytes are two floats and hold channel 1. A
  // full frame gives an empty note.
  EXPECT_EQ(shortBlockNote(1000, 249),
            "the block is 1000 bytes, smaller than a 16416-byte frame: it holds channels 1-249 "
            "only");
  EXPECT_EQ(shortBlockNote(8, 1),
            "the block is 8 bytes, smaller than a 16416-byte frame: it holds channel 1 only");
}

namespace {

// The fields of a raw grid row after its leading channel number.
std::vector<std::string> rawFields(const std::string& row) {
  std::vector<std::string> fields;
  // Starts behind the 4 columns of the channel number. A row of the wrong length leaves a shorter
  // last piece, which the size check in the test below catches.
  for (std::size_t at = 4; at < row.size(); at += kRawColumnWidth) {
    fields.push_back(row.substr(at, kRawColumnWidth));
  }
  return fields;
}

}  // namespace

// Levels a user sets, and the widest floats a block can hold: every value keeps a blank before
// it inside its own column and reads back as the float that was published.
TEST(DmxframeRawGrid, KeepsEveryFloatInItsOwnColumn) {
  // Twelve values, a multiple of the 4 in a row, so that the row count below divides evenly and no
  // row is short.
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
  for (std::size_t i = 0; i < floats.size(); ++i) entries.push_back(entryOf(i + 1, floats[i]));

  const auto lines = gridLines(entries, GridValues::raw, 4);

  ASSERT_EQ(lines.size(), 1 + floats.size() / 4);
  // Counts through the floats across rows, as the grid lists them in the order given.
  std::size_t next = 0;
  for (std::size_t row = 1; row < lines.size(); ++row) {
    for (const std::string& field : rawFields(lines[row])) {
      ASSERT_EQ(field.size(), static_cast<std::size_t>(kRawColumnWidth)) << lines[row];
      EXPECT_EQ(field.front(), ' ') << "runs into the column before: " << lines[row];
      const std::size_t start = field.find_first_not_of(' ');
      const float wanted = floats[next++];
      // The bits of a NaN need not survive being printed and read, so its text is checked instead.
      // The counter has already moved on, so skipping the rest keeps the later fields in step.
      if (std::isnan(wanted)) {
        EXPECT_NE(field.find("nan"), std::string::npos) << field;
        continue;
      }
      float back = 0.0F;
      // from_chars does not skip blanks, so it has to begin at the first other character. Ending
      // exactly at the end of the field shows that nothing follows the number.
      const auto [end, error] =
          std::from_chars(field.data() + start, field.data() + field.size(), back);
      EXPECT_EQ(error, std::errc{}) << field;
      EXPECT_EQ(end, field.data() + field.size()) << field;
      // Compared by bits because -0.0F == 0.0F holds, and a lost sign would go unnoticed.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(wanted)) << field;
    }
  }
  // Without this, a row with fields missing could pass, since the loop checks only the fields it
  // finds.
  EXPECT_EQ(next, floats.size());
  EXPECT_EQ(lines[0], "  ch              +0              +1              +2              +3");
}

// changed asks for the mark after the value, and escapes for reverse video around the channel and
// value as well.
struct BarCase {
  float entry;
  bool changed;
  bool escapes;
  std::size_t width;
  const char* line;
};

class DmxframeBars : public testing::TestWithParam<BarCase> {};

TEST_P(DmxframeBars, ShowTheValueAsABarAcrossTheWidth) {
  const BarCase& bar = GetParam();
  // One entry with one flag: the flags go with the entries by position.
  const auto lines = formatBars({entryOf(12, bar.entry)}, {bar.changed}, bar.width, bar.escapes);
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0], bar.line);
}

// Everything but the bar takes 12 columns, so a width of 32 leaves 20 cells, 12 leaves none and 11
// drops the brackets too. The bar follows the cut value: 127 * 20 / 255 = 9.96 gives 9 cells,
// where the entry 127.5 would give 10. Likewise 63 gives 4 cells. The escape sequences do not
// count towards the width, so the highlighted line still has all 20 cells.
INSTANTIATE_TEST_SUITE_P(
    Values, DmxframeBars,
    testing::Values(BarCase{0.0F, false, false, 32, "  12   0  [                    ]"},
                    BarCase{127.5F, false, false, 32, "  12 127  [#########           ]"},
                    BarCase{255.0F, false, false, 32, "  12 255  [####################]"},
                    BarCase{kNaN, false, false, 32, "  12   0  [                    ]"},
                    BarCase{1e30F, true, false, 32, "  12 255* [####################]"},
                    BarCase{63.75F, true, true, 32,
                            "\x1b[7m  12  63\x1b[0m* [####                ]"},
                    BarCase{255.0F, false, false, 12, "  12 255  []"},
                    // Too narrow for a bar: the value and the mark still show.
                    BarCase{255.0F, true, false, 11, "  12 255*"}));

struct WrapCase {
  const char* line;
  std::size_t columns;
  std::vector<std::string> lines;
};

class DmxframeWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(DmxframeWrap, BreaksBetweenWordsAndKeepsEveryOne) {
  EXPECT_EQ(wrapToWidth(GetParam().line, GetParam().columns), GetParam().lines);
}

// A line exactly as wide as the window is left alone. A word wider than the window is cut, as
// "--channels" is after 6 characters, and then its argument goes on a line of its own. Zero
// columns behaves like one, so the wrapping still moves forward.
INSTANTIATE_TEST_SUITE_P(
    Lines, DmxframeWrap,
    testing::Values(WrapCase{"fits as it is", 13, {"fits as it is"}},
                    WrapCase{"the block was removed", 10, {"the block", "was", "removed"}},
                    WrapCase{"ab cd", 2, {"ab", "cd"}},
                    WrapCase{"--channels A-B", 6, {"--chan", "nels", "A-B"}},
                    // An option stays with its argument.
                    WrapCase{"fewer with --bars A-B", 16, {"fewer with", "--bars A-B"}},
                    // Escape sequences take no room and stay whole.
                    WrapCase{"\x1b[7mab\x1b[0mcd ef", 4, {"\x1b[7mab\x1b[0mcd", "ef"}},
                    WrapCase{"abc", 0, {"a", "b", "c"}}));

// The note takes rows from the lines it reports. With 5 lines on 4 rows, one row goes to the note,
// 3 lines stay and 2 are left out. At 41 columns the hint just fits a row of its own, so the note
// takes 2 rows, 2 lines stay and 3 are left out. On the smallest screen the wrapped note alone is
// too tall: all 5 rows are left out and the note itself is cut after 3.
TEST(DmxframeLiveView, FitsTheScreenAndSaysWhatIsLeftOut) {
  const std::vector<std::string> lines = {"title", "1", "2", "3", "4"};
  const std::string hint = "choose fewer";
  EXPECT_EQ(fitToScreen(lines, {80, 5}, hint), lines);
  EXPECT_EQ(fitToScreen(lines, {80, 4}, hint),
            (std::vector<std::string>{"title", "1", "2", "... 2 more lines: choose fewer"}));
  // A note too wide is wrapped, the hint on a line of its own so that it stays whole, and the
  // rows it takes are counted as left out.
  EXPECT_EQ(fitToScreen(lines, {41, 4}, "choose fewer channels with --channels A-B"),
            (std::vector<std::string>{
                "title", "1", "... 3 more lines:", "choose fewer channels with --channels A-B"}));
  // Long lines are wrapped too, and count with the rows they take.
  EXPECT_EQ(fitToScreen({"the block was removed", "1"}, {10, 4}, hint),
            (std::vector<std::string>{"the block", "was", "removed", "1"}));
  // However small the screen, no more rows than it has.
  EXPECT_EQ(fitToScreen({"the block was removed", "1", "2"}, {10, 3}, hint),
            (std::vector<std::string>{"... 5 more", "lines:", "choose"}));
}

// In place: home, every line cleared to its end, the rest cleared, and no final newline that
// would scroll a full screen.
TEST(DmxframeLiveView, RedrawsInPlaceWithoutScrolling) {
  LiveView view(Drawing::inPlace);
  const std::string once = view.refresh({"a", "b"});
  EXPECT_EQ(once, "\x1b[Ha\x1b[K\nb\x1b[K\x1b[J");
  // An unchanged frame is drawn again in full here, unlike in plain drawing, where it gives no
  // text.
  EXPECT_EQ(view.refresh({"a", "b"}), once);
}

TEST(DmxframeLiveView, PrintsPlainFramesOnlyWhenTheyChange) {
  LiveView view(Drawing::plain);
  // The empty line at the end separates one frame from the next in a pipe or file.
  EXPECT_EQ(view.refresh({"a", "b"}), "a\nb\n\n");
  EXPECT_EQ(view.refresh({"a", "b"}), "");
  EXPECT_EQ(view.refresh({"a", "c"}), "a\nc\n\n");
}

TEST(DmxframeChanges, AreHighlightedForAMomentAfterTheyHappen) {
  ChangeTracker tracker;
  // Any fixed start will do, since the tracker is told the time with each update and the test only
  // moves forward from here.
  const ChangeTracker::Clock::time_point start{};
  const auto at = [&](int ms) { return start + std::chrono::milliseconds(ms); };
  using Flags = std::vector<bool>;
  // The first update has nothing to compare with, so no channel counts as changed.
  EXPECT_EQ(tracker.update({entryOf(1, 10.0F), entryOf(2, 20.0F)}, at(0)), (Flags{false, false}));
  // Changes are judged by slot: 10.0 and 10.9 both give 10, while 20 to 21 is a change.
  EXPECT_EQ(tracker.update({entryOf(1, 10.9F), entryOf(2, 21.0F)}, at(100)), (Flags{false, true}));
  // Channel 2 changed at 100 ms, so at 1000 ms the change is 900 ms old and still marked. At 1100
  // ms it is a full second old and the mark is gone.
  EXPECT_EQ(tracker.update({entryOf(1, 10.0F), entryOf(2, 21.0F)}, at(1000)), (Flags{false, true}));
  EXPECT_EQ(tracker.update({entryOf(1, 10.0F), entryOf(2, 21.0F)}, at(1100)),
            (Flags{false, false}));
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
  // For good options only acceptance is checked here; the values read are checked in the
  // DmxframeOptions tests.
  if (line.exitCode < 0) {
    EXPECT_TRUE(parsed.outcome.proceed) << parsed.outcome.error;
    return;
  }
  EXPECT_FALSE(parsed.outcome.proceed);
  EXPECT_EQ(parsed.outcome.exitCode, line.exitCode);
  // Help and version text end with exit code 0 and are found in output; refusals are found in
  // error.
  const std::string& text = line.exitCode == 0 ? parsed.outcome.output : parsed.outcome.error;
  EXPECT_NE(text.find(line.said), std::string::npos) << text;
  if (line.exitCode != 0) {
    EXPECT_TRUE(text.starts_with("dmxframe: ")) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }
}

// Both ends of the universe range are tried: 64 is accepted, 0 and 65 are refused. Wide channels 1
// and 3 go together because their fine slots are 2 and 4, but 1 and 2 collide on slot 2. Wide
// channels go with bars but not with raw values. Where only "excludes" is expected, the test
// leaves open which of the two options is named first.
INSTANTIATE_TEST_SUITE_P(
    Lines, DmxframeOptionLines,
    testing::Values(OptionsCase{{}, -1, ""}, OptionsCase{{"--raw", "--channels", "3-9"}, -1, ""},
                    OptionsCase{{"--watch", "--bars", "1-16"}, -1, ""},
                    OptionsCase{{"--json", "--channels=7"}, -1, ""},
                    OptionsCase{{"--help"}, 0, "--bars A-B"},
                    OptionsCase{{"--version"}, 0, "dmxframe " DMX_TOOLS_VERSION "\n"},
                    OptionsCase{{"--channels", "0-3"}, 2, "--channels: must be A-B"},
                    OptionsCase{{"--bars", "9-7"}, 2, "--bars: must be A-B"},
                    OptionsCase{{"--channels"}, 2, "--channels"},
                    OptionsCase{{"--json", "--watch"}, 2, "--json excludes --watch"},
                    OptionsCase{{"--bars", "1-4", "--channels", "1-4"}, 2, "excludes"},
                    OptionsCase{{"--colour"}, 2, "--colour"}, OptionsCase{{"frame"}, 2, "frame"},
                    OptionsCase{{"--universe", "64", "--wide", "1,3", "--bars", "1-8"}, -1, ""},
                    OptionsCase{{"--universe", "0"}, 2, "--universe: Value 0 not in range 1 to 64"},
                    OptionsCase{{"--universe", "65"}, 2, "not in range 1 to 64"},
                    OptionsCase{{"--wide", "1", "--raw"}, 2, "--raw excludes --wide"},
                    OptionsCase{{"--wide", "1,2"}, 2, "channel 2 cannot be both the fine slot"},
                    OptionsCase{{"--bar", "1-4"}, 2, "--bar 1-4; did you mean --bars?"},
                    OptionsCase{{"--watch", "--chanels=3"}, 2, "did you mean --channels?"}));

TEST(DmxframeOptions, TakeTheRangeFromTheBars) {
  // --bars does two jobs: it chooses the bar view and sets the channel range. The options not
  // given must keep their defaults, universe 1 and no wide channel.
  const ParsedDmxframeOptions parsed = parseDmxframeOptions({"--bars", "5-20", "--watch"});
  ASSERT_TRUE(parsed.outcome.proceed) << parsed.outcome.error;
  EXPECT_TRUE(parsed.options.bars);
  EXPECT_TRUE(parsed.options.watch);
  EXPECT_EQ(parsed.options.range.first, 5U);
  EXPECT_EQ(parsed.options.range.last, 20U);
  EXPECT_EQ(parsed.options.universe, 1U);
  EXPECT_TRUE(parsed.options.wide.none());
}

TEST(DmxframeOptions, TakeTheUniverseAndEveryWideChannel) {
  // --wide takes a list and may be repeated; the later one adds to the earlier one instead of
  // replacing it.
  const ParsedDmxframeOptions parsed =
      parseDmxframeOptions({"--universe", "7", "--wide", "1,3", "--wide", "10"});
  ASSERT_TRUE(parsed.outcome.proceed) << parsed.outcome.error;
  EXPECT_EQ(parsed.options.universe, 7U);
  WideChannels wide;
  for (const std::size_t channel : {1, 3, 10}) wide.set(channel - 1);
  EXPECT_EQ(parsed.options.wide, wide);
}
