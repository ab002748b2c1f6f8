/*
 * Builds the record through which a host drives a plug-in instance and gives the base operations
 * their inert defaults. The constructor puts the entry functions and the instance's own address
 * into the record, so a call that arrives with only the record can find its object again. Later
 * changes go to two places: sample rate, block size and current program are members of the object,
 * while ID, channel counts, qualities, delay and flags go straight into the record the host reads.
 */
#include "host/effect_core.h"

#include <cstring>

#include "host/text_buffer.h"

namespace {

// 'NoEf', the unique ID of an instance whose class sets none of its own.
constexpr VstInt32 kDefaultUniqueId = 0x4E6F4566;

}  // namespace

// Both counts are kept twice: as members for the plug-in's use, such as dispatcher's program
// bound, and in the record for the host. A later change has to be made in both. Flags start at 0,
// so a derived class must switch on each capability it has.
EffectCore::EffectCore(audioMasterCallback hostCallback, VstInt32 numPrograms,
                       VstInt32 numParams) noexcept
    : hostCallback(hostCallback), numPrograms(numPrograms), numParams(numParams) {
  // Zero every byte first, padding of the 64-bit layout included: the host sees all of it.
  std::memset(&effect, 0, sizeof effect);
  effect.magic = kEffectMagic;
  effect.dispatcher = entryDispatcher;
  effect.process = entryProcess;
  effect.setParameter = entrySetParameter;
  effect.getParameter = entryGetParameter;
  effect.numPrograms = numPrograms;
  effect.numParams = numParams;
  effect.numInputs = 1;
  effect.numOutputs = 2;
  effect.ioRatio = 1.0F;
  // fromRecord casts this void pointer back to EffectCore, so it must be stored as exactly that
  // type.
  effect.object = this;
  effect.uniqueID = kDefaultUniqueId;
  effect.version = 1;
  effect.processReplacing = entryProcessReplacing;
}

// Deletes the editor if there is one. The record is part of the object, so its address is dead
// from here on.
EffectCore::~EffectCore() = default;

void EffectCore::setParameter(VstInt32 /*index*/, float /*value*/) noexcept {}

float EffectCore::getParameter(VstInt32 /*index*/) noexcept { return 0.0F; }

void EffectCore::processReplacing(float** /*inputs*/, float** /*outputs*/,
                                  VstInt32 /*sampleFrames*/) noexcept {}

void EffectCore::open() noexcept {}

void EffectCore::close() noexcept {}

VstInt32 EffectCore::getProgram() noexcept { return currentProgram; }

void EffectCore::setProgram(VstInt32 program) noexcept { currentProgram = program; }

void EffectCore::setProgramName(char* name) noexcept { writeEmptyText(name); }

void EffectCore::getProgramName(char* name) noexcept { writeEmptyText(name); }

void EffectCore::getParamLabel(VstInt32 /*index*/, char* label) noexcept { writeEmptyText(label); }

void EffectCore::getParamDisplay(VstInt32 /*index*/, char* text) noexcept { writeEmptyText(text); }

void EffectCore::getParamName(VstInt32 /*index*/, char* text) noexcept { writeEmptyText(text); }

float EffectCore::getVu() noexcept { return 0.0F; }

VstInt32 EffectCore::getChunk(void** /*data*/, bool /*isPreset*/) noexcept { return 0; }

VstInt32 EffectCore::setChunk(void* /*data*/, VstInt32 /*byteSize*/, bool /*isPreset*/) noexcept {
  return 0;
}

// An override must still store the rate, or getSampleRate goes on answering the old one.
void EffectCore::setSampleRate(float rate) noexcept { sampleRate = rate; }

void EffectCore::setBlockSize(VstInt32 size) noexcept { blockSize = size; }

void EffectCore::suspend() noexcept {}

void EffectCore::resume() noexcept {}

void EffectCore::setUniqueID(VstInt32 id) noexcept { effect.uniqueID = id; }

void EffectCore::setNumInputs(VstInt32 count) noexcept { effect.numInputs = count; }

void EffectCore::setNumOutputs(VstInt32 count) noexcept { effect.numOutputs = count; }

void EffectCore::setHasVu(bool state) noexcept { changeFlag(effFlagsHasVu, state); }

void EffectCore::setHasClip(bool state) noexcept { changeFlag(effFlagsHasClip, state); }

void EffectCore::setCanMono(bool state) noexcept { changeFlag(effFlagsCanMono, state); }

void EffectCore::setCanReplacing(bool state) noexcept { changeFlag(effFlagsCanReplacing, state); }

void EffectCore::setProgramsAreChunks(bool state) noexcept {
  changeFlag(effFlagsProgramChunks, state);
}

void EffectCore::setRealtimeQualities(VstInt32 count) noexcept { effect.realQualities = count; }

void EffectCore::setOfflineQualities(VstInt32 count) noexcept { effect.offQualities = count; }

void EffectCore::setInitialDelay(VstInt32 delay) noexcept { effect.initialDelay = delay; }

float EffectCore::getSampleRate() noexcept { return sampleRate; }

VstInt32 EffectCore::getBlockSize() noexcept { return blockSize; }

// With flags at 5, flag 4 and state false this gives 5 & ~4 = 1; with state true it stays 5, so
// repeating a call changes nothing.
void EffectCore::changeFlag(VstInt32 flag, bool state) noexcept {
  effect.flags = state ? (effect.flags | flag) : (effect.flags & ~flag);
}
