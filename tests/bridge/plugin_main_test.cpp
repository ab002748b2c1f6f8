/*
 * Creates plug-in instances against a fixture host that records the calls made to it and gives
 * prepared answers. The tests follow creation in order: the version question comes first, a
 * refusal or a missing callback ends it without an instance, and success yields a record tied to
 * its own instance. A prepared answer must be set before creation, as the question is asked during
 * it.
 */
#include <gtest/gtest.h>

#include "bridge/dmx_bridge.h"
#include "bridge/plugin_main.h"
#include "host/opcodes.h"
#include "tests/support/fixture_host.h"

namespace {

TEST(PluginMain, AsksTheHostForItsVersionBeforeAnyInstanceExists) {
  FixtureHost host;
  Plugin plugin = Plugin::create();
  ASSERT_TRUE(plugin);
  ASSERT_EQ(host.calls().size(), 1U);
  const HostCall& call = host.calls()[0];
  // No record exists yet when the question is asked, so there is none to pass.
  EXPECT_EQ(call.effect, nullptr);
  EXPECT_EQ(call.opcode, audioMasterVersion);
  EXPECT_EQ(call.index, 0);
  EXPECT_EQ(call.value, 0);
  EXPECT_EQ(call.ptr, nullptr);
  EXPECT_EQ(call.opt, 0.0F);
}

TEST(PluginMain, HostAnsweringZeroToTheVersionQueryGetsNoInstance) {
  FixtureHost host;
  host.answer(audioMasterVersion, 0);
  EXPECT_EQ(pluginMain(FixtureHost::callback()), nullptr);
}

TEST(PluginMain, NullCallbackGetsNoInstance) { EXPECT_EQ(pluginMain(nullptr), nullptr); }

// The parameter is the host's answer to the version question.
class Identity : public ::testing::TestWithParam<VstIntPtr> {};

TEST_P(Identity, RecordCarriesThePluginIdentity) {
  FixtureHost host;
  host.answer(audioMasterVersion, GetParam());
  Plugin plugin = Plugin::create();
  ASSERT_TRUE(plugin);
  const AEffect& record = *plugin.record();
  EXPECT_EQ(record.magic, kEffectMagic);
  EXPECT_EQ(record.numPrograms, 1);
  EXPECT_EQ(record.numParams, 512);
  EXPECT_EQ(record.numInputs, 2);
  EXPECT_EQ(record.numOutputs, 2);
  EXPECT_EQ(record.flags, effFlagsCanMono | effFlagsCanReplacing);
  EXPECT_EQ(record.uniqueID, 0x52554B2B);
  EXPECT_EQ(record.version, 1);
  EXPECT_EQ(record.initialDelay, 0);
  EXPECT_EQ(record.realQualities, 0);
  EXPECT_EQ(record.offQualities, 0);
  EXPECT_EQ(record.ioRatio, 1.0F);
  EXPECT_EQ(record.user, nullptr);
  // The record's object is an untyped pointer, so it is first taken as EffectCore; dynamic_cast
  // then checks the real type, and record() must lead back to the same record.
  auto* instance = static_cast<EffectCore*>(record.object);
  ASSERT_NE(dynamic_cast<DmxBridge*>(instance), nullptr);
  EXPECT_EQ(instance->record(), plugin.record());
  EXPECT_EQ(instance->getSampleRate(), 44100.0F);
  EXPECT_EQ(instance->getBlockSize(), 1024);
  EXPECT_EQ(instance->getProgram(), 0);
}

// Any answer but 0 lets creation go on; its value is not looked at.
INSTANTIATE_TEST_SUITE_P(VersionAnswers, Identity, ::testing::Values(1, 2300, -1));

TEST(PluginMain, EachCallMakesAnIndependentInstance) {
  FixtureHost host;
  Plugin first = Plugin::create();
  Plugin second = Plugin::create();
  ASSERT_NE(first.record(), second.record());

  char name[] = "First";
  first.dispatch(effSetProgramName, 0, 0, name);
  // 0.25 is exact in a float, so it can be compared for equality below.
  first.setParameter(10, 0.25F);
  EXPECT_EQ(second.programName(), "Luminastrator");
  EXPECT_EQ(second.getParameter(10), 0.0F);
  EXPECT_EQ(first.programName(), "First");
  EXPECT_EQ(first.getParameter(10), 0.25F);
}

}  // namespace
