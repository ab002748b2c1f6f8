// What a host gets from this plug-in for every dispatcher opcode, asked through the record of a
// DmxBridge made by the plug-in entry, exactly as a host asks.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>

#include "bridge/plugin_main.h"
#include "host/opcodes.h"
#include "host/speaker_arrangement.h"
#include "tests/support/fixture_host.h"

namespace {

// What an opcode may do to the buffer a host passes in ptr.
enum class HostBuffer {
  kUntouched,           // nothing is written through ptr
  kBridgeText,          // a program name or parameter text: its contents are the bridge's affair
  kOutputHolderNulled,  // ptr is the output holder of effGetSpeakerArrangement
};

struct PluginAnswer {
  VstInt32 opcode;
  VstIntPtr answer;
  VstIntPtr value = 0;
  HostBuffer buffer = HostBuffer::kUntouched;
};

constexpr VstIntPtr kIdentify = 0x4E764566;  // 'NvEf'

// Index, opt and (unless a row says otherwise) value are 0.
constexpr PluginAnswer kPluginAnswers[] = {
    {effOpen, 0},
    {effClose, 1},  // the entry answers 1 after deleting the instance
    {effSetProgram, 0},
    {effGetProgram, 0},
    {effSetProgramName, 0, 0, HostBuffer::kBridgeText},
    {effGetProgramName, 0, 0, HostBuffer::kBridgeText},
    {effGetParamLabel, 0, 0, HostBuffer::kBridgeText},
    {effGetParamDisplay, 0, 0, HostBuffer::kBridgeText},
    {effGetParamName, 0, 0, HostBuffer::kBridgeText},
    {effGetVu, 0},
    {effSetSampleRate, 0},
    {effSetBlockSize, 0},
    {effMainsChanged, 0},
    {effEditGetRect, 0},
    {effEditOpen, 0},
    {effEditClose, 0},
    {effEditDraw, 0},
    {effEditMouse, 0},
    {effEditKey, 0},
    {effEditIdle, 0},
    {effEditTop, 0},
    {effEditSleep, 0},
    {effIdentify, kIdentify},
    {effGetChunk, 0},
    {effSetChunk, 0},
    {effProcessEvents, 0},
    {effCanBeAutomated, 1},
    {effString2Parameter, 0},
    {effGetNumProgramCategories, 1},
    {effGetProgramNameIndexed, 0},
    {effCopyProgram, 0},
    {effConnectInput, 1},
    {effConnectOutput, 1},
    {effGetInputProperties, 0},
    {effGetOutputProperties, 0},
    {effGetPlugCategory, 0},
    {effGetCurrentPosition, 0},
    {effGetDestinationBuffer, 0},
    {effOfflineNotify, 0},
    {effOfflinePrepare, 0},
    {effOfflineRun, 0},
    {effProcessVarIo, 0},
    {effSetSpeakerArrangement, 0},
    {effSetBlockSizeAndSampleRate, 1},
    {effSetBypass, 0},
    {effGetEffectName, 0},
    {effGetErrorText, 0},
    {effGetVendorString, 0},
    {effGetProductString, 0},
    {effGetVendorVersion, 0},
    {effVendorSpecific, 0},
    {effCanDo, 0},
    {effGetTailSize, 0},
    {effIdle, 0},
    {effGetIcon, 0},
    {effSetViewPosition, 0},
    {effGetParameterProperties, 0},
    {effKeysRequired, 1},
    {effGetVstVersion, 2300},
    {effEditKeyDown, 0},
    {effEditKeyUp, 0},
    {effSetEditKnobMode, 0},
    {effGetMidiProgramName, 0},
    {effGetCurrentMidiProgram, -1},
    {effGetMidiProgramCategory, 0},
    {effHasMidiProgramsChanged, 0},
    {effGetMidiKeyName, 0},
    {effBeginSetProgram, 0},
    {effEndSetProgram, 0},
    {effGetSpeakerArrangement, 0, 0, HostBuffer::kOutputHolderNulled},
    {effShellGetNextPlugin, 0},
    {effStartProcess, 0},
    {effStopProcess, 0},
    {effSetTotalSampleToProcess, 12345, 12345},
    {effSetTotalSampleToProcess, -3, -3},
    {effSetPanLaw, 0},
    {effBeginLoadBank, 0},
    {effBeginLoadProgram, 0},
    // Outside every table.
    {-1, 0},
    {77, 0},
    {1000, 0},
    {INT32_MIN, 0},
    {INT32_MAX, 0},
};

// Every opcode of 0-76 has its row, and in order, so none can go missing.
constexpr bool coversEveryOpcode() {
  VstInt32 next = effOpen;
  for (const PluginAnswer& row : kPluginAnswers) {
    if (row.opcode == next && next <= kLastExtensionOpcode) ++next;
  }
  return next == kLastExtensionOpcode + 1;
}
static_assert(coversEveryOpcode());

// A host passes either a buffer of its own or, carelessly, null.
enum class HostPtr { kBuffer, kNull };

void PrintTo(const PluginAnswer& row, std::ostream* out) {
  *out << "opcode " << row.opcode << " value " << row.value << " answering " << row.answer;
}

void PrintTo(HostPtr hostPtr, std::ostream* out) {
  *out << (hostPtr == HostPtr::kBuffer ? "host buffer" : "null ptr");
}

constexpr unsigned char kUnwritten = 0x5A;

// Asks a new instance one question, as a host does, and closes it again unless the question
// closed it already.
VstIntPtr askNewInstance(VstInt32 opcode, VstIntPtr value, void* ptr) {
  AEffect* effect = pluginMain(FixtureHost::callback());
  if (effect == nullptr) return INTPTR_MIN;
  const VstIntPtr answer = effect->dispatcher(effect, opcode, 0, value, ptr, 0.0F);
  if (opcode != effClose) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0F);
  return answer;
}

class PluginAnswers : public testing::TestWithParam<std::tuple<PluginAnswer, HostPtr>> {
 protected:
  FixtureHost host;
};

TEST_P(PluginAnswers, AreThisPluginsAnswers) {
  const auto& [row, hostPtr] = GetParam();
  alignas(void*) std::array<unsigned char, Plugin::kTextBufferBytes> buffer{};
  buffer.fill(kUnwritten);
  void* ptr = hostPtr == HostPtr::kBuffer ? buffer.data() : nullptr;

  EXPECT_EQ(askNewInstance(row.opcode, row.value, ptr), row.answer);

  const auto unwrittenFrom = [&](std::size_t first) {
    return std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(first), buffer.end(),
                       [](unsigned char byte) { return byte == kUnwritten; });
  };
  switch (row.buffer) {
    case HostBuffer::kUntouched: EXPECT_TRUE(unwrittenFrom(0)); break;
    case HostBuffer::kBridgeText: break;
    case HostBuffer::kOutputHolderNulled:
      if (hostPtr == HostPtr::kBuffer) {
        EXPECT_EQ(*reinterpret_cast<VstSpeakerArrangement**>(buffer.data()), nullptr);
      }
      EXPECT_TRUE(unwrittenFrom(sizeof(void*)));
      break;
  }
}

std::string answerName(const testing::TestParamInfo<PluginAnswers::ParamType>& info) {
  const auto& [row, hostPtr] = info.param;
  std::string name = "opcode";
  name += row.opcode < 0 ? "Minus" + std::to_string(-static_cast<std::int64_t>(row.opcode))
                         : std::to_string(row.opcode);
  name += "_row" + std::to_string(info.index / 2);
  name += hostPtr == HostPtr::kBuffer ? "_buffer" : "_nullPtr";
  return name;
}

INSTANTIATE_TEST_SUITE_P(AllOpcodes, PluginAnswers,
                         testing::Combine(testing::ValuesIn(kPluginAnswers),
                                          testing::Values(HostPtr::kBuffer, HostPtr::kNull)),
                         answerName);

// effSetProgram stores only numbers below the program count (1); effGetProgram shows what is
// stored. Negative numbers pass the bound.
TEST(PluginProgramNumber, IsStoredOnlyBelowTheProgramCount) {
  FixtureHost host;
  Plugin plugin = Plugin::create();
  struct Step {
    VstIntPtr sent;
    VstIntPtr stored;
  };
  constexpr Step kSteps[] = {{-5, -5}, {1, -5}, {100, -5}, {0, 0}, {2, 0}};
  for (const Step& step : kSteps) {
    SCOPED_TRACE("effSetProgram with value " + std::to_string(step.sent));
    EXPECT_EQ(plugin.dispatch(effSetProgram, 0, step.sent), 0);
    EXPECT_EQ(plugin.dispatch(effGetProgram), step.stored);
  }
}

// A 64-bit host's value that is not an int32 at all is not cut down to one that passes the
// bound: -2^32 + 5 would otherwise become program 5.
TEST(PluginProgramNumber, IgnoresValuesBeyondTheInt32Range) {
  if constexpr (sizeof(VstIntPtr) == 8) {
    FixtureHost host;
    Plugin plugin = Plugin::create();
    const auto minus2to32 = static_cast<VstIntPtr>(std::int64_t{-4294967296});
    for (const VstIntPtr sent : {minus2to32, minus2to32 + 5, minus2to32 - 1}) {
      EXPECT_EQ(plugin.dispatch(effSetProgram, 0, sent), 0);
      EXPECT_EQ(plugin.dispatch(effGetProgram), 0) << sent;
    }
  } else {
    GTEST_SKIP() << "a 32-bit value is always an int32";
  }
}

// effGetSpeakerArrangement reads the input holder from value and the output holder from ptr. It
// writes null into each holder it is given and skips a missing one.
struct HolderCase {
  bool inputGiven;
  bool outputGiven;
};

class PluginSpeakerHolders : public testing::TestWithParam<HolderCase> {
 protected:
  FixtureHost host;
};

TEST_P(PluginSpeakerHolders, AreNulledWhereGiven) {
  const HolderCase& given = GetParam();
  VstSpeakerArrangement held[2]{};
  VstSpeakerArrangement* inputHolder = &held[0];
  VstSpeakerArrangement* outputHolder = &held[1];
  Plugin plugin = Plugin::create();

  const VstIntPtr answer = plugin.dispatch(
      effGetSpeakerArrangement, 0, given.inputGiven ? reinterpret_cast<VstIntPtr>(&inputHolder) : 0,
      given.outputGiven ? &outputHolder : nullptr);

  EXPECT_EQ(answer, 0);
  EXPECT_EQ(inputHolder, given.inputGiven ? nullptr : &held[0]);
  EXPECT_EQ(outputHolder, given.outputGiven ? nullptr : &held[1]);
}

void PrintTo(const HolderCase& given, std::ostream* out) {
  *out << "input holder " << (given.inputGiven ? "given" : "null") << ", output holder "
       << (given.outputGiven ? "given" : "null");
}

INSTANTIATE_TEST_SUITE_P(Holders, PluginSpeakerHolders,
                         testing::Values(HolderCase{true, true}, HolderCase{true, false},
                                         HolderCase{false, true}));

}  // namespace
