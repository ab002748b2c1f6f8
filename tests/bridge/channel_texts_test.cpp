/*
 * Checks the texts a host gets for a channel's name, label and display value, down to the last
 * byte written. Most tests set levels with setParameter, send an opcode through dispatch with a
 * buffer full of marks, and compare the whole buffer afterwards. The remaining tests cover null
 * buffers, out-of-range indices and heap use during these calls.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "host/opcodes.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/fixture_host.h"

namespace {

constexpr VstInt32 kLowestIndex = std::numeric_limits<VstInt32>::min();
constexpr VstInt32 kHighestIndex = std::numeric_limits<VstInt32>::max();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A host's text buffer, filled with a mark so that every byte the plug-in writes shows.
using HostBuffer = std::array<char, 32>;

HostBuffer markedBuffer() {
  HostBuffer buffer;
  buffer.fill('x');
  return buffer;
}

// Even an empty text would show here, because its terminator would replace the first mark.
bool untouched(const HostBuffer& buffer) { return buffer == markedBuffer(); }

// expected, with its terminator, at the start of buffer, and every later byte as it was.
void expectExactly(const HostBuffer& buffer, const std::string& expected) {
  EXPECT_EQ(std::string(buffer.data()), expected);
  // Starts one past the terminator: for the seven characters of "    127" the terminator is byte
  // 7, so bytes 8 to 31 must still be marks.
  for (std::size_t i = expected.size() + 1; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], 'x') << "byte " << i << " after \"" << expected << "\"";
  }
}

class ChannelTexts : public ::testing::Test {
 protected:
  // Returns the whole array rather than a string, so that callers can also see the bytes behind
  // the terminator. Each call starts from fresh marks, so no text can be left over from an earlier
  // request.
  [[nodiscard]] HostBuffer ask(VstInt32 opcode, VstInt32 index) const {
    HostBuffer buffer = markedBuffer();
    plugin.dispatch(opcode, index, 0, buffer.data());
    return buffer;
  }

  FixtureHost host;
  Plugin plugin = Plugin::create();
};

struct NameCase {
  VstInt32 index;
  const char* name;
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << "index " << c.index; }
};

class ChannelNames : public ChannelTexts, public ::testing::WithParamInterface<NameCase> {};

// One-digit numbers carry a space before "ch" that longer ones lack: index 8 gives "9 ch" and
// index 9 gives "10ch".
TEST_P(ChannelNames, NameTheChannelOneAboveTheIndex) {
  expectExactly(ask(effGetParamName, GetParam().index), GetParam().name);
}

// The first and last channel of each width of channel number.
INSTANTIATE_TEST_SUITE_P(Widths, ChannelNames,
                         ::testing::Values(NameCase{0, "   1 ch  "}, NameCase{8, "   9 ch  "},
                                           NameCase{9, "   10ch  "}, NameCase{98, "   99ch  "},
                                           NameCase{99, "   100ch  "},
                                           NameCase{511, "   512ch  "}));

class IndexOutOfRange : public ChannelTexts, public ::testing::WithParamInterface<VstInt32> {};

TEST_P(IndexOutOfRange, GetsNoNameAndNoDisplayText) {
  plugin.setParameter(0, 1.0F);
  EXPECT_TRUE(untouched(ask(effGetParamName, GetParam())));
  EXPECT_TRUE(untouched(ask(effGetParamDisplay, GetParam())));
}

// The label does not depend on the index at all.
TEST_P(IndexOutOfRange, GetsTheLabelAllTheSame) {
  expectExactly(ask(effGetParamLabel, GetParam()), "   DMX512   ");
}

INSTANTIATE_TEST_SUITE_P(Indices, IndexOutOfRange,
                         ::testing::Values(-1, 512, kLowestIndex, kHighestIndex));

TEST_F(ChannelTexts, EveryChannelHasTheLabel) {
  for (const VstInt32 index : {0, 255, 511}) {
    expectExactly(ask(effGetParamLabel, index), "   DMX512   ");
  }
}

struct DisplayCase {
  float level;
  const char* text;
  friend void PrintTo(const DisplayCase& c, std::ostream* os) { *os << "level " << c.level; }
};

class DisplayTexts : public ChannelTexts, public ::testing::WithParamInterface<DisplayCase> {};

// The display value is the level times 255, cut towards zero: 0.1 gives 25.5 and shows 25, and
// -0.5 gives -127.5 and shows -127, not -128.
TEST_P(DisplayTexts, ShowTheDmxValueCutToAWholeNumber) {
  plugin.setParameter(7, GetParam().level);
  expectExactly(ask(effGetParamDisplay, 7), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, DisplayTexts,
    ::testing::Values(
        DisplayCase{0.0F, "      0"}, DisplayCase{0.1F, "     25"}, DisplayCase{0.2F, "     51"},
        DisplayCase{0.5F, "    127"}, DisplayCase{0.75F, "    191"}, DisplayCase{1.0F, "    255"},
        DisplayCase{1.5F, "    382"}, DisplayCase{-0.5F, "   -127"}, DisplayCase{-0.0F, "      0"},
        // The float32 levels on either side of a product of 100000000.
        DisplayCase{392156.84375F, "99999995"}, DisplayCase{392156.875F, "Huge!"},
        // Products beyond the int32 range saturate.
        DisplayCase{3.0e38F, "Huge!"}, DisplayCase{kInf, "Huge!"}, DisplayCase{-40000.0F, "-Huge!"},
        DisplayCase{-3.0e38F, "-Huge!"}, DisplayCase{-kInf, "-Huge!"},
        DisplayCase{std::numeric_limits<float>::quiet_NaN(), "NaN"}));

TEST_F(ChannelTexts, DisplayFollowsTheLatestLevel) {
  plugin.setParameter(2, 1.0F);
  expectExactly(ask(effGetParamDisplay, 2), "    255");
  plugin.setParameter(2, 0.2F);
  expectExactly(ask(effGetParamDisplay, 2), "     51");
}

// A host that passes no buffer gets nothing written and the plug-in survives.
TEST_F(ChannelTexts, NullBuffersAreNeverWritten) {
  plugin.setParameter(0, 0.5F);
  for (const VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
    for (const VstInt32 index : {0, 511, 512, -1}) {
      EXPECT_EQ(plugin.dispatch(opcode, index, 0, nullptr), 0) << opcode << " " << index;
    }
  }
  // The level must survive the null requests: 0.5 times 255 is 127.5, shown as 127.
  EXPECT_EQ(plugin.paramDisplay(0), "    127");
}

// Hosts ask for texts and set levels on their real-time and UI threads: none of it may allocate.
TEST_F(ChannelTexts, HostCallsNeverAllocate) {
  if (!allocationCountingWorks()) GTEST_SKIP() << "a sanitizer owns the allocation functions";
  // The buffer is a plain array reused for all requests, and nothing is asserted inside the loops,
  // so the test adds no allocations of its own to the count.
  HostBuffer buffer = markedBuffer();
  const std::size_t before = allocationsOnThisThread();
  // The indices cover one-, two- and three-digit channel numbers and both sides of the valid
  // range; the levels reach the number, "-Huge!", "Huge!" and "NaN" texts.
  for (const VstInt32 index : {0, 9, 99, 511, 512, -1}) {
    for (const float level : {0.5F, -40000.0F, 3.0e38F, std::numeric_limits<float>::quiet_NaN()}) {
      plugin.setParameter(index, level);
      (void)plugin.getParameter(index);
      for (const VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
        plugin.dispatch(opcode, index, 0, buffer.data());
      }
    }
  }
  EXPECT_EQ(allocationsOnThisThread(), before);
}

}  // namespace
