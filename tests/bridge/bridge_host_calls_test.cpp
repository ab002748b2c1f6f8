#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "bridge/dmx_bridge.h"
#include "bridge/plugin_main.h"
#include "host/opcodes.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/fixture_host.h"

namespace {

// A host that, when told about an automated parameter, reads the parameter back through the
// record at that very moment.
struct AutomationReport {
  HostCall call;
  float levelSeen;
};

std::vector<AutomationReport> reports;

VstIntPtr VST_CALL readBackHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                void* ptr, float opt) {
  if (opcode == audioMasterVersion) return 2300;
  reports.push_back(
      {{effect, opcode, index, value, ptr, opt}, effect->getParameter(effect, index)});
  return 0;
}

TEST(BridgeAutomation, StoresTheLevelBeforeTellingTheHost) {
  reports.clear();
  AEffect* record = pluginMain(&readBackHost);
  ASSERT_NE(record, nullptr);

  EffectCore::fromRecord(record)->setParameterAutomated(4, 0.25F);

  ASSERT_EQ(reports.size(), 1U);
  const HostCall& call = reports[0].call;
  EXPECT_EQ(call.effect, record);
  EXPECT_EQ(call.opcode, audioMasterAutomate);
  EXPECT_EQ(call.index, 4);
  EXPECT_EQ(call.value, 0);
  EXPECT_EQ(call.ptr, nullptr);
  EXPECT_EQ(call.opt, 0.25F);
  EXPECT_EQ(reports[0].levelSeen, 0.25F);
  EXPECT_EQ(record->getParameter(record, 4), 0.25F);
  record->dispatcher(record, effClose, 0, 0, nullptr, 0.0F);
}

TEST(BridgeAutomation, StoresTheLevelWithoutAHost) {
  auto bridge = std::make_unique<DmxBridge>(nullptr);
  bridge->setParameterAutomated(3, 0.5F);
  AEffect* record = bridge->record();
  EXPECT_EQ(record->getParameter(record, 3), 0.5F);
}

// Drives an instance through everything a host can reach: every dispatcher opcode, the
// parameters, their texts, the program name and both audio callbacks. Arguments are ones a
// well-behaved host could send, with every buffer and record large enough and zeroed.
void runSession(const Plugin& plugin) {
  alignas(16) std::array<char, 1024> scratch{};
  // The scratch buffer, zeroed, holding text (if any) as a zero-terminated string.
  auto fresh = [&scratch](std::string_view text = {}) {
    scratch.fill(0);
    text.copy(scratch.data(), scratch.size() - 1);
    return static_cast<void*>(scratch.data());
  };

  plugin.dispatch(effOpen);
  plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0F);
  plugin.dispatch(effSetBlockSize, 0, 512);
  plugin.dispatch(effMainsChanged, 0, 1);

  for (const VstInt32 index : {0, 511}) {
    for (const VstIntPtr value : {0, 1}) {
      for (VstInt32 opcode = 0; opcode <= kLastExtensionOpcode; ++opcode) {
        if (opcode == effClose) continue;
        if (opcode == effSetSpeakerArrangement) {  // value carries an arrangement's address
          plugin.dispatch(opcode, index, 0, fresh());
        } else if (opcode == effGetSpeakerArrangement) {  // value and ptr are two holders
          VstSpeakerArrangement* input = nullptr;
          VstSpeakerArrangement* output = nullptr;
          plugin.dispatch(opcode, index, reinterpret_cast<VstIntPtr>(&input), &output);
        } else {
          plugin.dispatch(opcode, index, value, fresh());
        }
      }
    }
  }
  for (const char* feature : {"receiveVstMidiEvent", "bypass", "sendVstTimeInfo"}) {
    plugin.dispatch(effCanDo, 0, 0, fresh(feature));
  }

  for (const VstInt32 index : {-1, 0, 4, 511, 512}) {
    plugin.setParameter(index, 0.5F);
    plugin.getParameter(index);
    plugin.paramName(index);
    plugin.paramLabel(index);
    plugin.paramDisplay(index);
  }
  plugin.dispatch(effSetProgramName, 0, 0, fresh("Show"));
  plugin.programName();

  std::array<std::array<float, 64>, 4> samples{};
  std::array<float*, 2> inputs = {samples[0].data(), samples[1].data()};
  std::array<float*, 2> outputs = {samples[2].data(), samples[3].data()};
  plugin.process(inputs.data(), outputs.data(), 64);
  plugin.processReplacing(inputs.data(), outputs.data(), 64);

  plugin.dispatch(effStopProcess);
  plugin.dispatch(effMainsChanged, 0, 0);
}

TEST(BridgeHostCalls, ASessionAsksTheHostNothingAfterMain) {
  FixtureHost host;
  Plugin plugin = Plugin::create();
  ASSERT_TRUE(plugin);
  ASSERT_EQ(host.calls().size(), 1U);
  EXPECT_EQ(host.calls()[0].opcode, audioMasterVersion);
  EXPECT_EQ(host.calls()[0].effect, nullptr);
  host.forgetCalls();

  runSession(plugin);
  EXPECT_EQ(plugin.close(), 1);

  for (const HostCall& call : host.calls())
    ADD_FAILURE() << "host called with opcode " << call.opcode;
}

// Hosts make these calls on their real-time and UI threads, where taking memory from the heap
// can block for an unbounded time: once main has made the instance, nothing a host can call
// allocates, effClose included. (The session's own texts fit std::string's inline buffer, so
// the test itself takes no memory either.)
TEST(BridgeHostCalls, ASessionAllocatesNothingAfterMain) {
  if (!allocationCountingWorks()) GTEST_SKIP() << "a sanitizer owns the allocation functions";
  FixtureHost host;
  Plugin plugin = Plugin::create();
  ASSERT_TRUE(plugin);
  const std::size_t before = allocationsOnThisThread();

  runSession(plugin);
  plugin.close();

  EXPECT_EQ(allocationsOnThisThread(), before);
}

}  // namespace
