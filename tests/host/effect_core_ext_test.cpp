/*
 * Pins down defaults as seen through PlainExt: operations that answer null or zero, a plug
 * category that depends on the synth flag alone, and a combined block-size and sample-rate store
 * that leaves the two virtual setters uncalled.
 */
#include <gtest/gtest.h>

#include "host/effect_core_ext.h"
#include "tests/support/plain_effect.h"

namespace {

// Notices when the plain setters are called instead of the members being stored directly.
class SetterProbe : public PlainExt {
 public:
  SetterProbe() : PlainExt(nullptr, 1, 1) {}
  // Stores nothing, so a call here would also leave getBlockSize at its old value.
  void setBlockSize(VstInt32) noexcept override { ++setterCalls; }
  void setSampleRate(float) noexcept override { ++setterCalls; }
  int setterCalls = 0;
};

TEST(ExtDefaults, OperationsNoOpcodeReachesAnswerInertValues) {
  PlainExt effect(nullptr, 1, 512);
  EXPECT_EQ(effect.attachedEditor(), nullptr);
  EXPECT_EQ(effect.channelParameter(0, 0), 0.0F);
  EXPECT_EQ(effect.offlinePassCount(), 0);
  EXPECT_EQ(effect.offlineMetaPassCount(), 0);
}

TEST(ExtDefaults, PlugCategoryFollowsTheSynthFlagOnly) {
  PlainExt effect(nullptr, 1, 512);
  EXPECT_EQ(effect.getPlugCategory(), kPlugCategUnknown);
  // Fifteen low bits without the synth one: any other of these flags that influenced the category
  // would show.
  effect.record()->flags = 0x7FFF & ~effFlagsIsSynth;
  EXPECT_EQ(effect.getPlugCategory(), kPlugCategUnknown);
  effect.setIsSynth(true);
  EXPECT_EQ(effect.getPlugCategory(), kPlugCategSynth);
  effect.setIsSynth(false);
  EXPECT_EQ(effect.getPlugCategory(), kPlugCategUnknown);
}

TEST(ExtDefaults, BlockSizeAndSampleRateAreStoredWithoutTheSetters) {
  SetterProbe effect;
  effect.setBlockSizeAndSampleRate(512, 48000.0F);
  EXPECT_EQ(effect.getBlockSize(), 512);
  EXPECT_EQ(effect.getSampleRate(), 48000.0F);
  EXPECT_EQ(effect.setterCalls, 0);
}

}  // namespace
