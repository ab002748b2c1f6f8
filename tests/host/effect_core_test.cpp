/*
 * Tests the base effect class from both sides of its C record: the values a new instance puts into
 * AEffect, the setters that edit it, and the entry functions that lead from a record back to the
 * C++ object. PlainCore and PlainExt show the defaults, while Probe overrides the virtual
 * operations and notes what reaches it. The tests write record()->flags directly to set up a
 * state, so record() has to expose the live record and not a copy.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <string>

#include "host/effect_core.h"
#include "host/effect_core_ext.h"
#include "tests/support/plain_effect.h"

namespace {

// Non-null callback that fails the test when invoked, so construction and the plain getters are
// shown to work without asking the host.
VstIntPtr VST_CALL unusedCallback(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) {
  ADD_FAILURE() << "the host must not be called";
  return 0;
}

TEST(EffectCoreRecord, FreshRecordHoldsTheBaseIdentity) {
  PlainCore core(unusedCallback, 1, 512);
  const AEffect& record = *core.record();

  EXPECT_EQ(record.magic, 0x56737450);
  EXPECT_EQ(record.dispatcher, &entryDispatcher);
  EXPECT_EQ(record.process, &entryProcess);
  EXPECT_EQ(record.setParameter, &entrySetParameter);
  EXPECT_EQ(record.getParameter, &entryGetParameter);
  EXPECT_EQ(record.processReplacing, &entryProcessReplacing);
  EXPECT_EQ(record.numPrograms, 1);
  EXPECT_EQ(record.numParams, 512);
  EXPECT_EQ(record.numInputs, 1);
  EXPECT_EQ(record.numOutputs, 2);
  EXPECT_EQ(record.flags, 0);
  EXPECT_EQ(record.resvd1, 0);
  EXPECT_EQ(record.resvd2, 0);
  EXPECT_EQ(record.initialDelay, 0);
  EXPECT_EQ(record.realQualities, 0);
  EXPECT_EQ(record.offQualities, 0);
  EXPECT_EQ(record.ioRatio, 1.0F);
  EXPECT_EQ(record.object, &core);
  EXPECT_EQ(record.user, nullptr);
  EXPECT_EQ(record.uniqueID, 0x4E6F4566);
  EXPECT_EQ(record.version, 1);
  const std::array<char, sizeof record.future> zeros{};
  EXPECT_EQ(std::memcmp(record.future, zeros.data(), zeros.size()), 0);

  EXPECT_EQ(core.getSampleRate(), 44100.0F);
  EXPECT_EQ(core.getBlockSize(), 1024);
  EXPECT_EQ(core.memberCurrentProgram(), 0);
  EXPECT_FALSE(core.hasEditor());
}

TEST(EffectCoreRecord, EveryByteWithoutAValueIsZero) {
  // Built in memory full of junk: padding of the 64-bit layout and the reserved tail must not
  // carry leftover bytes to a host that copies or compares the whole record.
  alignas(PlainCore) std::array<unsigned char, sizeof(PlainCore)> storage;
  storage.fill(0xAB);
  // Zero programs and zero parameters let those two fields count as zero bytes as well, so they
  // are not marked below.
  auto* core = new (storage.data()) PlainCore(nullptr, 0, 0);
  std::array<bool, sizeof(AEffect)> valued{};
  const auto mark = [&valued](std::size_t offset, std::size_t size) {
    for (std::size_t i = offset; i < offset + size; ++i) valued[i] = true;
  };
  mark(offsetof(AEffect, magic), sizeof(VstInt32));
  // One range covers four pointers, which works only while they stay adjacent in AEffect; a field
  // put between them would go unchecked.
  mark(offsetof(AEffect, dispatcher), 4 * sizeof(void*));  // dispatcher to getParameter
  mark(offsetof(AEffect, numOutputs), sizeof(VstInt32));
  mark(offsetof(AEffect, numInputs), sizeof(VstInt32));
  mark(offsetof(AEffect, ioRatio), sizeof(float));
  mark(offsetof(AEffect, object), sizeof(void*));
  mark(offsetof(AEffect, uniqueID), sizeof(VstInt32));
  mark(offsetof(AEffect, version), sizeof(VstInt32));
  mark(offsetof(AEffect, processReplacing), sizeof(void*));

  const auto* bytes = reinterpret_cast<const unsigned char*>(core->record());
  for (std::size_t i = 0; i < sizeof(AEffect); ++i) {
    // With 8-byte aligned pointers, bytes 4 to 7 after the 4-byte magic are padding, so they are
    // unmarked and compared with 0 instead of keeping the 0xAB fill.
    if (!valued[i]) {
      EXPECT_EQ(bytes[i], 0) << "record byte " << i;
    }
  }
  // Placement new has no matching delete; the array owns the memory, so only the destructor is run
  // by hand.
  core->~PlainCore();
}

TEST(EffectCoreRecord, NullCallbackIsAcceptedAndKept) {
  PlainCore core(nullptr, 1, 512);
  EXPECT_EQ(core.memberCallback(), nullptr);
  EXPECT_EQ(core.record()->magic, kEffectMagic);
}

struct FlagCase {
  const char* name;
  void (EffectCoreExt::*setter)(bool);
  VstInt32 flag;
  friend void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }
};

class FlagSetters : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagSetters, SetAndClearOnlyTheirOwnBit) {
  const FlagCase& c = GetParam();
  PlainExt effect(nullptr, 1, 1);
  // For HasClip, flag 2, others is 0x7FFD: each remaining low bit starts set, so a setter that
  // assigns instead of combining bits loses them.
  const VstInt32 others = 0x7FFF & ~c.flag;
  effect.record()->flags = others;

  (effect.*c.setter)(true);
  EXPECT_EQ(effect.record()->flags, others | c.flag);
  (effect.*c.setter)(true);
  EXPECT_EQ(effect.record()->flags, others | c.flag) << "setting a set flag changes nothing";
  (effect.*c.setter)(false);
  EXPECT_EQ(effect.record()->flags, others);
  (effect.*c.setter)(false);
  EXPECT_EQ(effect.record()->flags, others);
}

INSTANTIATE_TEST_SUITE_P(
    AllSetters, FlagSetters,
    ::testing::Values(FlagCase{"HasClip", &EffectCoreExt::setHasClip, 2},
                      FlagCase{"HasVu", &EffectCoreExt::setHasVu, 4},
                      FlagCase{"CanMono", &EffectCoreExt::setCanMono, 8},
                      FlagCase{"CanReplacing", &EffectCoreExt::setCanReplacing, 16},
                      FlagCase{"ProgramsAreChunks", &EffectCoreExt::setProgramsAreChunks, 32},
                      FlagCase{"IsSynth", &EffectCoreExt::setIsSynth, 0x100},
                      FlagCase{"NoSoundInStop", &EffectCoreExt::setNoSoundInStop, 0x200},
                      FlagCase{"ExtIsAsync", &EffectCoreExt::setExtIsAsync, 0x400},
                      FlagCase{"ExtHasBuffer", &EffectCoreExt::setExtHasBuffer, 0x800}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlagSetters, ExtensionFlagsAccumulateOnTheBridgeFlags) {
  PlainExt effect(nullptr, 1, 1);
  // 24 is 8 + 16, the CanMono and CanReplacing bits of the table above, which have to survive all
  // five steps.
  effect.record()->flags = 24;
  const std::array<std::pair<void (EffectCoreExt::*)(bool), bool>, 5> steps{{
      {&EffectCoreExt::setIsSynth, true},
      {&EffectCoreExt::setNoSoundInStop, true},
      {&EffectCoreExt::setExtIsAsync, true},
      {&EffectCoreExt::setExtHasBuffer, true},
      {&EffectCoreExt::setNoSoundInStop, false},
  }};
  // Running totals: 24 + 256 = 280, + 512 = 792, + 1024 = 1816, + 2048 = 3864, and clearing 512
  // gives 3352.
  const std::array<VstInt32, 5> expected{280, 792, 1816, 3864, 3352};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    (effect.*steps[i].first)(steps[i].second);
    EXPECT_EQ(effect.record()->flags, expected[i]) << "step " << i;
  }
}

TEST(FieldSetters, StoreIntoTheirRecordField) {
  struct Case {
    void (EffectCore::*setter)(VstInt32);
    VstInt32 AEffect::*field;
  };
  const std::array<Case, 6> cases{{
      {&EffectCore::setUniqueID, &AEffect::uniqueID},
      {&EffectCore::setNumInputs, &AEffect::numInputs},
      {&EffectCore::setNumOutputs, &AEffect::numOutputs},
      {&EffectCore::setRealtimeQualities, &AEffect::realQualities},
      {&EffectCore::setOfflineQualities, &AEffect::offQualities},
      {&EffectCore::setInitialDelay, &AEffect::initialDelay},
  }};
  for (const Case& c : cases) {
    PlainCore core(nullptr, 1, 1);
    const AEffect before = *core.record();
    (core.*c.setter)(-12345);
    AEffect after = *core.record();
    EXPECT_EQ(after.*c.field, -12345);
    // Undoing the one expected change makes the two copies comparable byte for byte, so a setter
    // that touched a second field fails here.
    after.*c.field = before.*c.field;
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << "no other field changes";
  }
}

TEST(CoreDefaults, TextOperationsEmptyOnlyTheFirstByte) {
  PlainCore core(nullptr, 1, 512);
  using TextOp = void (*)(EffectCore&, char*);
  // Captureless lambdas convert to plain function pointers, which gives operations with different
  // signatures one type. setProgramName is among them: its default also empties the text it is
  // given.
  const std::array<TextOp, 5> ops{
      [](EffectCore& c, char* t) { c.getProgramName(t); },
      [](EffectCore& c, char* t) { c.setProgramName(t); },
      [](EffectCore& c, char* t) { c.getParamLabel(3, t); },
      [](EffectCore& c, char* t) { c.getParamDisplay(3, t); },
      [](EffectCore& c, char* t) { c.getParamName(3, t); },
  };
  for (std::size_t i = 0; i < ops.size(); ++i) {
    std::array<char, 16> buffer;
    // The x fill tells a lone terminator from a cleared buffer: byte 0 becomes zero and bytes 1 to
    // 15 must keep the x.
    buffer.fill('x');
    ops[i](core, buffer.data());
    EXPECT_EQ(buffer[0], '\0') << "operation " << i;
    for (std::size_t b = 1; b < buffer.size(); ++b) EXPECT_EQ(buffer[b], 'x') << i << ":" << b;
  }
}

TEST(CoreDefaults, AnswerInertValues) {
  PlainCore core(nullptr, 1, 512);
  // Starts as a known address rather than null, so even a null written by getChunk would be
  // noticed.
  void* chunk = &core;
  EXPECT_EQ(core.getChunk(&chunk, true), 0);
  EXPECT_EQ(chunk, &core) << "getChunk writes nothing through its argument";
  EXPECT_EQ(core.setChunk(&core, 10, false), 0);
  EXPECT_EQ(core.getVu(), 0.0F);
  EXPECT_EQ(core.getParameter(0), 0.0F);
  EXPECT_EQ(entryGetParameter(core.record(), 0), 0.0F);
}

TEST(CoreDefaults, SettersStoreWithoutChecks) {
  PlainCore core(nullptr, 1, 512);
  core.setProgram(7);
  EXPECT_EQ(core.getProgram(), 7) << "the program bound belongs to the dispatch only";
  core.setSampleRate(-1.0F);
  EXPECT_EQ(core.getSampleRate(), -1.0F);
  core.setBlockSize(0);
  EXPECT_EQ(core.getBlockSize(), 0);
}

// Records the calls that show how the entry functions reach an instance.
class Probe : public EffectCoreExt {
 public:
  // Lives in the test, not in the probe, because it is read after effClose has deleted the
  // instance.
  struct Counts {
    int closes = 0;
    int destructions = 0;
    int dispatches = 0;
    VstInt32 lastOpcode = -1;
  };

  // The reference member needs a Counts that outlives the probe. In each initialiser the outer
  // name is the member and the inner one the parameter.
  Probe(Counts& counts, VstIntPtr dispatcherAnswer)
      : EffectCoreExt(nullptr, 1, 4), counts(counts), dispatcherAnswer(dispatcherAnswer) {}
  ~Probe() override { ++counts.destructions; }

  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                       float opt) noexcept override {
    ++counts.dispatches;
    counts.lastOpcode = opcode;
    // The base implementation still runs, so the opcode has its normal effect; its answer is
    // dropped for the fixed one the test can recognise.
    EffectCoreExt::dispatcher(opcode, index, value, ptr, opt);
    return dispatcherAnswer;
  }
  void close() noexcept override {
    EXPECT_EQ(counts.destructions, 0) << "close runs while the instance is whole";
    ++counts.closes;
  }
  void process(float**, float** outputs, VstInt32) noexcept override { outputs[0][0] = 1.0F; }
  void processReplacing(float**, float** outputs, VstInt32) noexcept override {
    outputs[0][0] = 2.0F;
  }
  void setParameter(VstInt32 index, float value) noexcept override {
    lastIndex = index;
    lastValue = value;
  }
  // Index 2 gives 0.5, which differs from the inherited default of 0.
  float getParameter(VstInt32 index) noexcept override { return static_cast<float>(index) / 4; }

  VstInt32 lastIndex = -1;
  float lastValue = 0.0F;

 private:
  Counts& counts;
  VstIntPtr dispatcherAnswer;
};

TEST(EntryDispatcher, CloseCallsCloseOnceThenDeletesAndAnswersOne) {
  Probe::Counts counts;
  // Allocated with new because effClose deletes it; a local object would be destroyed twice.
  auto* probe = new Probe(counts, 77);
  // The answer is 1 although the probe's dispatcher returned 77, so the entry function supplies
  // its own on close.
  EXPECT_EQ(entryDispatcher(probe->record(), effClose, 0, 0, nullptr, 0.0F), 1);
  EXPECT_EQ(counts.dispatches, 1);
  EXPECT_EQ(counts.lastOpcode, effClose);
  EXPECT_EQ(counts.closes, 1);
  EXPECT_EQ(counts.destructions, 1);
}

TEST(EntryDispatcher, OtherOpcodesAnswerTheDispatcherAndDeleteNothing) {
  Probe::Counts counts;
  Probe probe(counts, -42);
  // The list leaves out effClose and includes a negative and a large value, which have to be
  // passed on unfiltered.
  for (VstInt32 opcode : {-1, 0, 2, 22, 58, 77, 1000}) {
    EXPECT_EQ(entryDispatcher(probe.record(), opcode, 0, 0, nullptr, 0.0F), -42) << opcode;
    EXPECT_EQ(counts.lastOpcode, opcode);
  }
  EXPECT_EQ(counts.closes, 0);
  EXPECT_EQ(counts.destructions, 0);
}

TEST(EntryFunctions, ReachTheMostDerivedOperations) {
  Probe::Counts counts;
  Probe probe(counts, 0);
  AEffect* record = probe.record();

  record->setParameter(record, 3, 0.75F);
  EXPECT_EQ(probe.lastIndex, 3);
  EXPECT_EQ(probe.lastValue, 0.75F);
  EXPECT_EQ(record->getParameter(record, 2), 0.5F);

  float sample = 0.0F;
  float* outputs[] = {&sample};
  // Null inputs are fine because Probe's overrides leave them unnamed and write just
  // outputs[0][0], one frame of one channel.
  record->process(record, nullptr, outputs, 1);
  EXPECT_EQ(sample, 1.0F);
  record->processReplacing(record, nullptr, outputs, 1);
  EXPECT_EQ(sample, 2.0F);
}

}  // namespace
