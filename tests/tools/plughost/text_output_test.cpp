#include <gtest/gtest.h>

#include <limits>

#include "host/effect_flags.h"
#include "tools/plughost/reports.h"
#include "tools/plughost/text_output.h"

namespace {

struct JsonStringCase {
  std::string input;
  std::string json;
};

class JsonStrings : public testing::TestWithParam<JsonStringCase> {};

TEST_P(JsonStrings, AlwaysGiveValidJson) {
  EXPECT_EQ(jsonString(GetParam().input), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Plughost, JsonStrings,
    testing::Values(JsonStringCase{"   1 ch  ", "\"   1 ch  \""},
                    JsonStringCase{"say \"hi\" \\ ok", "\"say \\\"hi\\\" \\\\ ok\""},
                    JsonStringCase{"a\nb\tc", "\"a\\nb\\tc\""},
                    JsonStringCase{std::string("\x01\x1F\x7F", 3), "\"\\u0001\\u001F\\u007F\""},
                    // Valid UTF-8 passes through; 8-bit bytes that are not become escapes.
                    JsonStringCase{"20 \xC2\xB0"
                                   "C",
                                   "\"20 \xC2\xB0"
                                   "C\""},
                    JsonStringCase{"\xE2\x82\xAC", "\"\xE2\x82\xAC\""},
                    JsonStringCase{"20 \xB0"
                                   "C",
                                   "\"20 \\u00B0C\""},
                    JsonStringCase{"\xE2\x82", "\"\\u00E2\\u0082\""},
                    JsonStringCase{"\xC0\xAF", "\"\\u00C0\\u00AF\""},
                    JsonStringCase{"\xED\xA0\x80", "\"\\u00ED\\u00A0\\u0080\""}));

TEST(JsonWriter, SeparatesMembersAndItemsAtEveryDepth) {
  JsonWriter json;
  json.beginObject().key("a").number(std::int64_t{1}).key("list").beginArray();
  json.beginObject().key("x").boolean(true).endObject();
  json.beginObject().key("y").null().endObject();
  json.number(0.5F).number(std::numeric_limits<float>::infinity()).endArray();
  json.key("s").text("t").endObject();
  EXPECT_EQ(json.finish(), "{\"a\":1,\"list\":[{\"x\":true},{\"y\":null},0.5,null],\"s\":\"t\"}\n");
}

TEST(FloatText, IsTheShortestTextThatReadsBack) {
  EXPECT_EQ(floatText(0.5F), "0.5");
  EXPECT_EQ(floatText(0.1F), "0.1");
  EXPECT_EQ(floatText(1.0F / 3.0F), "0.33333334");
  EXPECT_EQ(floatText(std::numeric_limits<float>::quiet_NaN()), "nan");
  EXPECT_EQ(floatText(-std::numeric_limits<float>::infinity()), "-inf");
}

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
  EXPECT_EQ(flagNames(static_cast<VstInt32>(0x80000041U)),
            (std::vector<std::string>{"effFlagsHasEditor", "0x00000040", "0x80000000"}));
}

}  // namespace
