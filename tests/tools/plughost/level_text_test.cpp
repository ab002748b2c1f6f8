#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "tests/support/expected_display.h"
#include "tools/plughost/level_text.h"

namespace {

struct LevelCase {
  const char* text;
  std::optional<float> level;
  const char* reason;  // when there is no level
};

class LevelTexts : public testing::TestWithParam<LevelCase> {};

TEST_P(LevelTexts, GiveTheLevelOrTheReason) {
  std::string reason;
  const std::optional<float> level = parseLevelText(GetParam().text, reason);
  EXPECT_EQ(level, GetParam().level) << GetParam().text;
  if (!GetParam().level) {
    EXPECT_EQ(reason, GetParam().reason);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Plughost, LevelTexts,
    testing::Values(LevelCase{"0.5", 0.5F, ""}, LevelCase{".25", 0.25F, ""},
                    LevelCase{"1", 1.0F, ""}, LevelCase{"1e-400", 0.0F, ""},
                    LevelCase{"50%", 0.5F, ""}, LevelCase{"12.5%", 0.125F, ""},
                    LevelCase{"100%", 1.0F, ""}, LevelCase{"0%", 0.0F, ""},
                    LevelCase{"@0", 0.0F, ""}, LevelCase{"@255", 1.0F, ""},
                    LevelCase{"1.01", std::nullopt, "level 1.01 out of range (0 to 1)"},
                    LevelCase{"-0.5", std::nullopt, "level -0.5 out of range (0 to 1)"},
                    LevelCase{"nan", std::nullopt, "level nan out of range (0 to 1)"},
                    LevelCase{"100.5%", std::nullopt, "level 100.5% out of range (0% to 100%)"},
                    LevelCase{"-1%", std::nullopt, "level -1% out of range (0% to 100%)"},
                    LevelCase{"@256", std::nullopt, "level @256 out of range (@0 to @255)"},
                    LevelCase{"@1.5", std::nullopt,
                              "level @1.5: a DMX value is a whole number from @0 to @255"},
                    LevelCase{"@1e2", std::nullopt,
                              "level @1e2: a DMX value is a whole number from @0 to @255"},
                    LevelCase{"@half", std::nullopt, "'@half' is not a level (0.5, 50% or @128)"},
                    LevelCase{"5 %", std::nullopt, "'5 %' is not a level (0.5, 50% or @128)"},
                    LevelCase{"", std::nullopt, "'' is not a level (0.5, 50% or @128)"}));

// A DMX value must come out of the plug-in as itself, both as its display text (the exact
// product cut to a whole number) and as the entry it publishes (the float product).
TEST(DmxValueLevels, ShowAndPublishTheirOwnValue) {
  for (int value = 0; value <= 255; ++value) {
    std::string reason;
    const std::optional<float> level = parseLevelText("@" + std::to_string(value), reason);
    ASSERT_TRUE(level) << reason;
    EXPECT_EQ(*level * 255.0F, static_cast<float>(value)) << value;
    EXPECT_EQ(std::stoi(expectedDisplay(*level)), value);
  }
}

// The level an instance starts at must publish the entry the block held bit for bit, so that a
// look at the block changes none of it.
TEST(EntryLevels, PublishTheEntryTheyCameFrom) {
  std::vector<float> entries = {0.0F, 255.0F, 127.5F, 1e-30F, 254.99998F};
  for (int step = 0; step <= 10000; ++step)
    entries.push_back(static_cast<float>(step) / 10000.0F * 255.0F);
  for (const float entry : entries) {
    const float level = levelForEntry(entry);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(level * 255.0F), std::bit_cast<std::uint32_t>(entry))
        << entry;
  }
  EXPECT_EQ(std::bit_cast<std::uint32_t>(levelForEntry(0.0F)), 0U) << "+0, not -0";
  EXPECT_TRUE(std::isnan(levelForEntry(NAN)));
}

}  // namespace
