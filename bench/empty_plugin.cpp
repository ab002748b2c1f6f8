/*
 * Builds two effect records that share every function but the dispatcher, and hands out pointers
 * to them. Both are static objects, so each call returns the same record and the caller must not
 * free it. Neither dispatcher looks at the opcode, so a call costs the same whatever is asked.
 */
#include "bench/empty_plugin.h"

#include <cstring>

namespace {

// Ten characters and the terminator make the 11 bytes.
constexpr char kElevenBytes[] = "   512ch  ";
static_assert(sizeof kElevenBytes == 11);

VstIntPtr VST_CALL emptyDispatcher(AEffect* /*effect*/, VstInt32 /*opcode*/, VstInt32 /*index*/,
                                   VstIntPtr /*value*/, void* /*ptr*/, float /*opt*/) noexcept {
  return 0;
}

// Writes on every opcode, so ptr must always have room for 11 bytes.
VstIntPtr VST_CALL copyingDispatcher(AEffect* /*effect*/, VstInt32 /*opcode*/, VstInt32 /*index*/,
                                     VstIntPtr /*value*/, void* ptr, float /*opt*/) noexcept {
  std::memcpy(ptr, kElevenBytes, sizeof kElevenBytes);
  return 0;
}

void VST_CALL emptyProcess(AEffect* /*effect*/, float** /*inputs*/, float** /*outputs*/,
                           VstInt32 /*sampleFrames*/) noexcept {}

void VST_CALL emptySetParameter(AEffect* /*effect*/, VstInt32 /*index*/, float /*value*/) noexcept {
}

float VST_CALL emptyGetParameter(AEffect* /*effect*/, VstInt32 /*index*/) noexcept { return 0.0F; }

AEffect makeRecord(AEffectDispatcherProc dispatcher) noexcept {
  // Zeroes the fields not set below.
  AEffect record{};
  record.magic = kEffectMagic;
  record.dispatcher = dispatcher;
  record.process = emptyProcess;
  record.setParameter = emptySetParameter;
  record.getParameter = emptyGetParameter;
  record.processReplacing = emptyProcess;
  return record;
}

AEffect emptyRecord = makeRecord(emptyDispatcher);
AEffect copyingRecord = makeRecord(copyingDispatcher);

}  // namespace

AEffect* emptyPluginRecord() noexcept { return &emptyRecord; }

AEffect* copyingPluginRecord() noexcept { return &copyingRecord; }
