/*
 * Checks the helpers that turn plug-in data into plughost's output: text conversion, the JSON and
 * plain reports, float and table layout, and the names of identifiers, flags and categories. Most
 * tests compare a helper's result with the exact text expected, so a change of wording or spacing
 * shows up here. The JSON test instead parses the document again, to prove that it is well formed
 * and keeps its characters.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "host/effect_flags.h"
#include "tools/plughost/reports.h"
#include "tools/plughost/text_output.h"

namespace {

struct Utf8Case {
  std::string input;
  std::string utf8;
};

class Utf8Texts : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Texts, KeepValidUtf8AndReadOtherBytesAsLatin1) {
  EXPECT_EQ(utf8Text(GetParam().input), GetParam().utf8);
}

// A byte read as Latin-1 becomes two bytes: 0xB0 gives C2 B0, and 0xE2 gives C3 A2. The last four
// inputs are a three-byte sequence cut short, an overlong form, an encoded surrogate and a byte
// that UTF-8 never uses; each of their bytes is converted on its own. Literals are split before
// "C" because a hex escape would take that letter as another digit.
INSTANTIATE_TEST_SUITE_P(
    Plughost, Utf8Texts,
    testing::Values(Utf8Case{"   1 ch  ", "   1 ch  "},
                    Utf8Case{std::string("\x01\x1F\x7F", 3), std::string("\x01\x1F\x7F", 3)},
                    // Valid UTF-8 passes through; 8-bit bytes that are not become characters.
                    Utf8Case{"20 \xC2\xB0"
                             "C",
                             "20 \xC2\xB0"
                             "C"},
                    Utf8Case{"\xE2\x82\xAC", "\xE2\x82\xAC"},
                    Utf8Case{"20 \xB0"
                             "C",
                             "20 \xC2\xB0"
                             "C"},
                    Utf8Case{"\xE2\x82", "\xC3\xA2\xC2\x82"},
                    Utf8Case{"\xC0\xAF", "\xC3\x80\xC2\xAF"},
                    Utf8Case{"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
                    Utf8Case{"\xFF", "\xC3\xBF"}));

// Whatever bytes a plug-in writes, the document parses and holds them as characters.
TEST(JsonReports, ParseWhateverBytesThePlugInWrote) {
  InfoReport info;
  info.plugin = "p.so";
  // Mixes what JSON must escape (quotes, a backslash, a newline, a tab, a control character) with
  // a lone 0xB0, which is not valid UTF-8.
  info.programName =
      "say \"hi\" \\ a\nb\t\x01 20 \xB0"
      "C";
  info.effectName = "\xE2\x82\xAC";
  const std::string json = formatInfo(info, true);
  ASSERT_TRUE(json.ends_with("}\n"));
  // The one newline is the last character, so the newline inside programName has to be written as
  // an escape and the document stays on one line.
  EXPECT_EQ(json.find('\n'), json.size() - 1);
  const nlohmann::json parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed["programName"],
            "say \"hi\" \\ a\nb\t\x01 20 \xC2\xB0"
            "C");
  EXPECT_EQ(parsed["effectName"], "\xE2\x82\xAC");
  // The test sets no category, and the report gives the name that category 0 has in the cases
  // further down.
  EXPECT_EQ(parsed["categoryName"], "unknown");
}

TEST(FloatText, IsTheShortestTextThatReadsBack) {
  EXPECT_EQ(floatText(0.5F), "0.5");
  EXPECT_EQ(floatText(0.1F), "0.1");
  // Nine digits would also read back as this float, but eight are enough.
  EXPECT_EQ(floatText(1.0F / 3.0F), "0.33333334");
  EXPECT_EQ(floatText(std::numeric_limits<float>::quiet_NaN()), "nan");
  EXPECT_EQ(floatText(-std::numeric_limits<float>::infinity()), "-inf");
}

// The second column is aligned right, the others left. The degree sign takes two bytes but one
// column: the first column is six wide, so its row has four blanks of padding, two between columns
// and four before the 5. Counting bytes would leave one blank too few. The empty unit adds no
// blanks at the end.
TEST(TextTable, AlignsColumnsByCharactersAndDropsTrailingBlanks) {
  TextTable table({false, true, false});
  table.add({"name", "value", "unit"});
  table.add(
      {"\xC2\xB0"
       "C",
       "5", ""});
  table.add({"longer", "12345", "Hz"});
  EXPECT_EQ(table.render(),
            "name    value  unit\n"
            "\xC2\xB0"
            "C          5\n"
            "longer  12345  Hz\n");
}

// Bytes that are not printable ASCII, here 0x00, 0xFF and 0x7F, become dots, while a blank stays a
// blank. Values with the top bit set are negative as VstInt32 and must still give their plain
// 32-bit pattern.
TEST(Identifiers, ShowFourCharactersMostSignificantFirst) {
  EXPECT_EQ(fourCharacters(0x52554B2B), "RUK+");
  EXPECT_EQ(fourCharacters(0x00414243), ".ABC");
  EXPECT_EQ(fourCharacters(static_cast<VstInt32>(0xFF7F2041)), ".. A");
  EXPECT_EQ(hex32(0x52554B2B), "0x52554B2B");
  EXPECT_EQ(hex32(-1), "0xFFFFFFFF");
}

TEST(Flags, AreNamedAndUnknownBitsShownAsNumbers) {
  EXPECT_TRUE(flagNames(0).empty());
  EXPECT_EQ(flagNames(effFlagsCanMono | effFlagsCanReplacing),
            (std::vector<std::string>{"effFlagsCanMono", "effFlagsCanReplacing"}));
  // 0x80000041 is bits 0x01, 0x40 and 0x80000000, listed from the lowest up; the two without a
  // name appear as eight-digit numbers.
  EXPECT_EQ(flagNames(static_cast<VstInt32>(0x80000041U)),
            (std::vector<std::string>{"effFlagsHasEditor", "0x00000040", "0x80000000"}));
}

struct CategoryCase {
  VstIntPtr category;
  const char* name;
};

class Categories : public testing::TestWithParam<CategoryCase> {};

TEST_P(Categories, HaveTheirNames) {
  EXPECT_EQ(categoryName(GetParam().category), GetParam().name);
}

// The last two cases lie just outside the named range on either side and give an empty text, not
// "unknown".
INSTANTIATE_TEST_SUITE_P(
    Plughost, Categories,
    testing::Values(CategoryCase{0, "unknown"}, CategoryCase{1, "effect"}, CategoryCase{2, "synth"},
                    CategoryCase{3, "analysis"}, CategoryCase{4, "mastering"},
                    CategoryCase{5, "spacializer"}, CategoryCase{6, "roomFx"},
                    CategoryCase{7, "surroundFx"}, CategoryCase{8, "restoration"},
                    CategoryCase{9, "offlineProcess"}, CategoryCase{10, "shell"},
                    CategoryCase{11, "generator"}, CategoryCase{12, ""}, CategoryCase{-1, ""}));

struct CountCase {
  std::size_t changes;
  std::uint64_t refreshes;
  std::uint64_t sends;
  const char* line;
};

class PlayCounts : public testing::TestWithParam<CountCase> {};

TEST_P(PlayCounts, AreSingularForOne) {
  PlayReport report;
  report.cue = "c.cue";
  report.changes = GetParam().changes;
  report.refreshes = GetParam().refreshes;
  report.sends = GetParam().sends;
  report.refreshRate = 44;
  const std::string text = formatPlay("p.so", report, false);
  // Only the summary line is compared. No duration is set, hence the 0.0 ms, and a count of zero
  // takes the plural.
  EXPECT_EQ(text.substr(0, text.find('\n')), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Plughost, PlayCounts,
    testing::Values(
        CountCase{1, 1, 1,
                  "played c.cue: 1 change over 0.0 ms, 1 refresh at 44 Hz, 1 level sent with "
                  "display requests"},
        CountCase{2, 3, 0,
                  "played c.cue: 2 changes over 0.0 ms, 3 refreshes at 44 Hz, 0 levels sent with "
                  "display requests"}));

}  // namespace
