/*
 * Turns the host's plain function calls into operations on the instance behind the effect record,
 * passing arguments and answers through unchanged; only effClose differs, since it also ends the
 * instance's life.
 */
#include "host/entry_functions.h"

#include "host/effect_core.h"

VstIntPtr VST_CALL entryDispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                   VstIntPtr value, void* ptr, float opt) noexcept {
  EffectCore* instance = EffectCore::fromRecord(effect);
  if (opcode != effClose) return instance->dispatcher(opcode, index, value, ptr, opt);
  // The instance sees effClose while it is whole; only then is it destroyed.
  instance->dispatcher(opcode, index, value, ptr, opt);
  // Requires an instance created with new; no entry function may be called with this record
  // afterwards.
  delete instance;
  // The instance's own answer to effClose is dropped, so the host gets 1 even if it was 0.
  return 1;
}

void VST_CALL entryProcess(AEffect* effect, float** inputs, float** outputs,
                           VstInt32 sampleFrames) noexcept {
  EffectCore::fromRecord(effect)->process(inputs, outputs, sampleFrames);
}

void VST_CALL entrySetParameter(AEffect* effect, VstInt32 index, float value) noexcept {
  EffectCore::fromRecord(effect)->setParameter(index, value);
}

float VST_CALL entryGetParameter(AEffect* effect, VstInt32 index) noexcept {
  return EffectCore::fromRecord(effect)->getParameter(index);
}

void VST_CALL entryProcessReplacing(AEffect* effect, float** inputs, float** outputs,
                                    VstInt32 sampleFrames) noexcept {
  EffectCore::fromRecord(effect)->processReplacing(inputs, outputs, sampleFrames);
}
