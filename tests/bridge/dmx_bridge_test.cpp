/*
 * Checks what the bridge does apart from its channel texts: storing the program name, starting
 * from a defined state, leaving audio buffers alone and answering close. Most tests use a fixture
 * that makes a new instance for each test and drive it through the host-side calls. One test
 * builds the instance by hand in prepared memory, to show that its starting values come from the
 * constructor.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "bridge/dmx_bridge.h"
#include "host/opcodes.h"
#include "tests/support/fixture_host.h"

namespace {

class DmxBridgeTest : public ::testing::Test {
 protected:
  FixtureHost host;
  Plugin plugin = Plugin::create();
};

struct NameCase {
  const char* description;
  std::string stored;
  std::string answered;
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.description; }
};

class ProgramName : public DmxBridgeTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ProgramName, IsStoredAndGivenBack) {
  // A copy, because GetParam() is const while the opcode takes a pointer to writable characters.
  std::string name = GetParam().stored;
  plugin.dispatch(effSetProgramName, 0, 0, name.data());
  EXPECT_EQ(plugin.programName(), GetParam().answered);
}

// A name holds at most 31 characters, which with the terminator fill 32 bytes. The rows of 31 and
// 32 characters stand on either side of that limit: 32 go in and 31 come back.
INSTANTIATE_TEST_SUITE_P(
    Names, ProgramName,
    ::testing::Values(NameCase{"Empty", "", ""}, NameCase{"Short", "Chase", "Chase"},
                      NameCase{"ThirtyOne", std::string(31, 'a'), std::string(31, 'a')},
                      NameCase{"ThirtyTwoIsCut", std::string(32, 'b'), std::string(31, 'b')},
                      NameCase{"LongIsCut", std::string(200, 'c'), std::string(31, 'c')}),
    [](const auto& info) { return std::string(info.param.description); });

TEST_F(DmxBridgeTest, NewInstanceIsNamedLuminastrator) {
  EXPECT_EQ(plugin.programName(), "Luminastrator");
}

TEST_F(DmxBridgeTest, ProgramNameWritesOnlyTheNameAndItsTerminator) {
  std::array<char, 32> buffer;
  buffer.fill('x');
  plugin.dispatch(effGetProgramName, 0, 0, buffer.data());
  EXPECT_STREQ(buffer.data(), "Luminastrator");
  // The name has 13 characters, so its terminator is byte 13 and byte 14 is the first that must
  // keep its mark. Padding the rest of the buffer with zeros would fail here.
  EXPECT_EQ(buffer[14], 'x');
}

TEST_F(DmxBridgeTest, NullProgramNameChangesNothing) {
  plugin.dispatch(effSetProgramName, 0, 0, nullptr);
  EXPECT_EQ(plugin.programName(), "Luminastrator");
}

TEST_F(DmxBridgeTest, NewInstanceHasEveryLevelAtZero) {
  for (VstInt32 i = 0; i < 512; ++i) EXPECT_EQ(plugin.getParameter(i), 0.0F) << i;
}

TEST(DmxBridgeConstruction, StartsFromDefinedStateWhateverTheHeapHeld) {
  // Leftover heap bytes must never reach the host or the shared block.
  FixtureHost host;
  auto* storage = static_cast<unsigned char*>(::operator new(sizeof(DmxBridge)));
  // Fills the storage with a pattern that reads as a non-zero float, so a level the constructor
  // left unset would not pass for zero.
  std::memset(storage, 0xAB, sizeof(DmxBridge));
  // effClose deletes the instance, which hands the storage back to operator delete.
  Plugin plugin((new (storage) DmxBridge(FixtureHost::callback()))->record());
  for (VstInt32 i = 0; i < 512; ++i) ASSERT_EQ(plugin.getParameter(i), 0.0F) << i;
  EXPECT_EQ(plugin.programName(), "Luminastrator");
}

struct ProcessCase {
  const char* name;
  bool replacing;
  VstInt32 frames;
  friend void PrintTo(const ProcessCase& c, std::ostream* os) { *os << c.name; }
};

class AudioCallbacks : public DmxBridgeTest, public ::testing::WithParamInterface<ProcessCase> {};

// The outputs start at 7 and -7, values found nowhere in the inputs, so clearing, copying or
// adding would all show: adding the left input, for example, would give 7.5. The full 512 samples
// are compared even when c.frames is 0 or 1, which also catches writes past the requested frames.
TEST_P(AudioCallbacks, LeaveEveryOutputSampleAsItWas) {
  constexpr std::size_t kFrames = 512;
  std::vector<float> inLeft(kFrames, 0.5F), inRight(kFrames, -0.5F);
  std::vector<float> outLeft(kFrames, 7.0F), outRight(kFrames, -7.0F);
  float* inputs[] = {inLeft.data(), inRight.data()};
  float* outputs[] = {outLeft.data(), outRight.data()};
  const ProcessCase& c = GetParam();
  if (c.replacing) {
    plugin.processReplacing(inputs, outputs, c.frames);
  } else {
    plugin.process(inputs, outputs, c.frames);
  }
  EXPECT_EQ(outLeft, std::vector<float>(kFrames, 7.0F));
  EXPECT_EQ(outRight, std::vector<float>(kFrames, -7.0F));
  EXPECT_EQ(inLeft, std::vector<float>(kFrames, 0.5F));
}

INSTANTIATE_TEST_SUITE_P(Frames, AudioCallbacks,
                         ::testing::Values(ProcessCase{"ProcessNone", false, 0},
                                           ProcessCase{"ProcessOne", false, 1},
                                           ProcessCase{"ProcessBlock", false, 512},
                                           ProcessCase{"ReplacingNone", true, 0},
                                           ProcessCase{"ReplacingOne", true, 1},
                                           ProcessCase{"ReplacingBlock", true, 512}),
                         [](const auto& info) { return std::string(info.param.name); });

// There is nothing to compare: the test passes when both calls return without touching the null
// pointers.
TEST_F(DmxBridgeTest, AudioCallbacksAcceptNullBuffersForNoFrames) {
  plugin.process(nullptr, nullptr, 0);
  plugin.processReplacing(nullptr, nullptr, 0);
}

TEST_F(DmxBridgeTest, CloseAnswersOne) { EXPECT_EQ(plugin.close(), 1); }

}  // namespace
