#pragma once

#include <cstddef>

#include "host/calling_convention.h"
#include "host/vst_types.h"

// The effect record: the fixed-layout block through which a VST 2 host drives an instance.
// The host only ever holds the record's address; everything it calls goes through the five
// function fields.

struct AEffect;

// The host's callback. effect is the asking instance's record (null only for the version query
// that the plug-in entry sends before any instance exists).
using audioMasterCallback = VstIntPtr(VST_CALL*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                 VstIntPtr value, void* ptr, float opt);

using AEffectDispatcherProc = VstIntPtr(VST_CALL*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                   VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc = void(VST_CALL*)(AEffect* effect, float** inputs, float** outputs,
                                           VstInt32 sampleFrames);
using AEffectSetParameterProc = void(VST_CALL*)(AEffect* effect, VstInt32 index, float value);
using AEffectGetParameterProc = float(VST_CALL*)(AEffect* effect, VstInt32 index);

// 'VstP', first character in the most significant byte.
inline constexpr VstInt32 kEffectMagic = 0x56737450;

// The record is 144 bytes on 32-bit targets. On 64-bit targets the pointer-sized fields
// (functions, resvd1, resvd2, object, user) widen to 8 bytes and the record grows to 192 bytes.
inline constexpr std::size_t kEffectRecordBytes = sizeof(void*) == 4 ? 144 : 192;
inline constexpr std::size_t kEffectFutureBytes = sizeof(void*) == 4 ? 60 : 64;

struct AEffect {
  VstInt32 magic;
  AEffectDispatcherProc dispatcher;
  AEffectProcessProc process;
  AEffectSetParameterProc setParameter;
  AEffectGetParameterProc getParameter;
  VstInt32 numPrograms;
  VstInt32 numParams;
  VstInt32 numInputs;
  VstInt32 numOutputs;
  VstInt32 flags;
  VstIntPtr resvd1;
  VstIntPtr resvd2;
  VstInt32 initialDelay;
  VstInt32 realQualities;
  VstInt32 offQualities;
  float ioRatio;
  void* object;
  void* user;
  VstInt32 uniqueID;
  VstInt32 version;
  AEffectProcessProc processReplacing;
  char future[kEffectFutureBytes];
};

namespace aeffect_layout {

// Offset of a field on a 32-bit target and on a 64-bit target.
constexpr std::size_t at(std::size_t offset32, std::size_t offset64) {
  return sizeof(void*) == 4 ? offset32 : offset64;
}

static_assert(sizeof(AEffect) == kEffectRecordBytes);
static_assert(alignof(AEffect) == sizeof(void*));
static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == at(4, 8));
static_assert(offsetof(AEffect, process) == at(8, 16));
static_assert(offsetof(AEffect, setParameter) == at(12, 24));
static_assert(offsetof(AEffect, getParameter) == at(16, 32));
static_assert(offsetof(AEffect, numPrograms) == at(20, 40));
static_assert(offsetof(AEffect, numParams) == at(24, 44));
static_assert(offsetof(AEffect, numInputs) == at(28, 48));
static_assert(offsetof(AEffect, numOutputs) == at(32, 52));
static_assert(offsetof(AEffect, flags) == at(36, 56));
static_assert(offsetof(AEffect, resvd1) == at(40, 64));
static_assert(offsetof(AEffect, resvd2) == at(44, 72));
static_assert(offsetof(AEffect, initialDelay) == at(48, 80));
static_assert(offsetof(AEffect, realQualities) == at(52, 84));
static_assert(offsetof(AEffect, offQualities) == at(56, 88));
static_assert(offsetof(AEffect, ioRatio) == at(60, 92));
static_assert(offsetof(AEffect, object) == at(64, 96));
static_assert(offsetof(AEffect, user) == at(68, 104));
static_assert(offsetof(AEffect, uniqueID) == at(72, 112));
static_assert(offsetof(AEffect, version) == at(76, 116));
static_assert(offsetof(AEffect, processReplacing) == at(80, 120));
static_assert(offsetof(AEffect, future) == at(84, 128));

}  // namespace aeffect_layout
