// Display requests as the DMX output program sees them: every entry is read from the shared block
// through the frame reader's own read-only mapping, as that program reads it.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "host/opcodes.h"
#include "tests/support/fixture_host.h"
#include "tools/dmxframe/frame_reader.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// Every test publishes from an instance of its own first, so the block holds that instance's
// image whatever ran before.
class ChannelPublication : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(reader.status(), BlockStatus::open); }

  FixtureHost host;
  Plugin plugin = Plugin::create();
  const FrameReader reader;
};

struct DisplayCase {
  float level;
  const char* text;
  float entry;
  friend void PrintTo(const DisplayCase& c, std::ostream* os) { *os << "level " << c.level; }
};

class DisplayAndEntry : public ChannelPublication,
                        public ::testing::WithParamInterface<DisplayCase> {};

// The text cuts the product to a whole number; the entry keeps it unrounded.
TEST_P(DisplayAndEntry, TextCutsTheProductAndTheEntryKeepsIt) {
  const DisplayCase& c = GetParam();
  plugin.setParameter(7, c.level);
  EXPECT_EQ(plugin.paramDisplay(7), c.text);
  EXPECT_EQ(bits(reader.channel(7)), bits(c.entry)) << reader.channel(7);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, DisplayAndEntry,
    ::testing::Values(DisplayCase{0.0F, "      0", 0.0F}, DisplayCase{0.1F, "     25", 25.5F},
                      DisplayCase{0.2F, "     51", 51.0F}, DisplayCase{0.5F, "    127", 127.5F},
                      DisplayCase{0.75F, "    191", 191.25F}, DisplayCase{1.0F, "    255", 255.0F},
                      DisplayCase{1.5F, "    382", 382.5F}, DisplayCase{-0.5F, "   -127", -127.5F},
                      // Beyond what the text can show, the entry still takes the product.
                      DisplayCase{392156.875F, "Huge!", 100000000.0F},
                      DisplayCase{-40000.0F, "-Huge!", -10200000.0F},
                      DisplayCase{3.0e38F, "Huge!", kInf},  // the product exceeds every float32
                      DisplayCase{-kInf, "-Huge!", -kInf}));

TEST_F(ChannelPublication, NotANumberShowsAsSuchAndIsPublished) {
  plugin.setParameter(7, kNaN);
  EXPECT_EQ(plugin.paramDisplay(7), "NaN");
  EXPECT_TRUE(std::isnan(reader.channel(7)));
}

// A second, fresh instance holds an all-zero image: had it published, the block would show it.
TEST_F(ChannelPublication, OutOfRangeDisplayWritesNothingAndPublishesNothing) {
  plugin.setParameter(0, 1.0F);
  plugin.paramDisplay(0);
  Plugin other = Plugin::create();
  other.setParameter(0, 0.5F);
  for (const VstInt32 index : {512, -1, std::numeric_limits<VstInt32>::min()}) {
    std::array<char, 16> buffer;
    buffer.fill('x');
    other.dispatch(effGetParamDisplay, index, 0, buffer.data());
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(16, 'x')) << index;
  }
  EXPECT_EQ(reader.channel(0), 255.0F);
}

TEST_F(ChannelPublication, SettingALevelAlonePublishesNothing) {
  plugin.setParameter(4, 0.25F);
  plugin.paramDisplay(4);
  plugin.setParameter(4, 1.0F);
  Plugin other = Plugin::create();
  for (VstInt32 i = 0; i < 512; ++i) other.setParameter(i, 1.0F);
  EXPECT_EQ(reader.channel(4), 63.75F);
  EXPECT_EQ(reader.channel(5), 0.0F);

  plugin.paramDisplay(4);
  EXPECT_EQ(reader.channel(4), 255.0F);
}

// Only the asked channel is refreshed; the others are published again as their own last display
// request left them.
TEST_F(ChannelPublication, DisplayRefreshesOnlyTheAskedChannel) {
  plugin.setParameter(4, 0.5F);
  plugin.paramDisplay(4);
  plugin.setParameter(3, 1.0F);
  plugin.setParameter(4, 1.0F);

  EXPECT_EQ(plugin.paramDisplay(3), "    255");
  EXPECT_EQ(reader.channel(3), 255.0F);
  EXPECT_EQ(reader.channel(4), 127.5F);

  plugin.paramDisplay(4);
  EXPECT_EQ(reader.channel(4), 255.0F);
}

// A host that passes no text buffer gets no text, but its request still publishes the level.
TEST_F(ChannelPublication, DisplayWithoutATextBufferStillPublishes) {
  plugin.setParameter(2, 0.75F);
  EXPECT_EQ(plugin.dispatch(effGetParamDisplay, 2, 0, nullptr), 0);
  EXPECT_EQ(reader.channel(2), 191.25F);
}

TEST_F(ChannelPublication, NamesAndLabelsPublishNothing) {
  plugin.setParameter(1, 1.0F);
  plugin.paramDisplay(1);
  Plugin other = Plugin::create();
  other.setParameter(1, 0.5F);
  other.paramName(1);
  other.paramLabel(1);
  EXPECT_EQ(reader.channel(1), 255.0F);
}

}  // namespace
