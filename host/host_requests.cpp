#include "host/effect_core_ext.h"

// The requests a plug-in class can send to its host. Each is one synchronous call of the host
// callback on the caller's thread, with this instance's record as the effect argument and 0,
// null or 0.0 for every argument a request does not use, followed by the conversion of the
// host's answer.
//
// An instance without a callback has no one to ask: callHost then calls nothing and answers 0,
// and each request's conversion of a 0 answer is exactly what it must answer without a host
// (version 1, every pin connected, sample rate and block size unchanged, otherwise false, null
// or 0). So no request tests for the callback itself.

namespace {

bool isSet(VstIntPtr answer) noexcept { return answer != 0; }

VstInt32 zeroOrOne(VstIntPtr answer) noexcept { return answer != 0 ? 1 : 0; }

VstInt32 raw(VstIntPtr answer) noexcept { return static_cast<VstInt32>(answer); }

// On 64-bit targets the answer is wider than the int32 a size or version is: an answer outside
// that range is no size or version at all, and cutting it down could turn it into one that
// passes (2^32 would become 0, 2^32 + 512 would become 512).
bool fitsInt32(VstIntPtr answer) noexcept { return static_cast<VstInt32>(answer) == answer; }

template <typename Record>
Record* asRecord(VstIntPtr answer) noexcept {
  return reinterpret_cast<Record*>(answer);
}

}  // namespace

VstIntPtr EffectCore::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                               float opt) noexcept {
  if (hostCallback == nullptr) return 0;
  return hostCallback(&effect, opcode, index, value, ptr, opt);
}

// --- EffectCore --------------------------------------------------------------------------------

void EffectCore::setParameterAutomated(VstInt32 index, float value) noexcept {
  // The plug-in's own store takes the value first, so a host reading the parameter back while
  // it handles the report already sees the new value.
  setParameter(index, value);
  callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstInt32 EffectCore::hostVersion() noexcept {
  // A host that answers 0 predates the version query: it speaks version 1. An answer that is no
  // int32 is no version either.
  const VstIntPtr version = callHost(audioMasterVersion);
  return version == 0 || !fitsInt32(version) ? 1 : raw(version);
}

VstInt32 EffectCore::hostCurrentId() noexcept { return raw(callHost(audioMasterCurrentId)); }

void EffectCore::hostIdle() noexcept { callHost(audioMasterIdle); }

// The host answers 0 for a connected pin; value 0 asks about an input, 1 about an output.
bool EffectCore::isInputConnected(VstInt32 input) noexcept {
  return !isSet(callHost(audioMasterPinConnected, input, 0));
}

bool EffectCore::isOutputConnected(VstInt32 output) noexcept {
  return !isSet(callHost(audioMasterPinConnected, output, 1));
}

// --- EffectCoreExt, in the order of the host opcodes -------------------------------------------

void EffectCoreExt::hostWantMidi(VstInt32 filter) noexcept {
  callHost(audioMasterWantMidi, 0, filter);
}

VstTimeInfo* EffectCoreExt::hostGetTime(VstInt32 filter) noexcept {
  return asRecord<VstTimeInfo>(callHost(audioMasterGetTime, 0, filter));
}

VstInt32 EffectCoreExt::hostTempoAt(VstInt32 position) noexcept {
  return raw(callHost(audioMasterTempoAt, 0, position));
}

VstInt32 EffectCoreExt::hostGetNumAutomatableParameters() noexcept {
  return raw(callHost(audioMasterGetNumAutomatableParameters));
}

VstInt32 EffectCoreExt::hostGetParameterQuantization() noexcept {
  return raw(callHost(audioMasterGetParameterQuantization));
}

bool EffectCoreExt::hostIOChanged() noexcept { return isSet(callHost(audioMasterIOChanged)); }

bool EffectCoreExt::hostNeedIdle() noexcept { return isSet(callHost(audioMasterNeedIdle)); }

bool EffectCoreExt::hostSizeWindow(VstInt32 width, VstInt32 height) noexcept {
  return isSet(callHost(audioMasterSizeWindow, width, height));
}

float EffectCoreExt::hostGetSampleRate() noexcept {
  // Only a positive int32 answer is a sample rate; anything else keeps the one we have.
  const VstIntPtr rate = callHost(audioMasterGetSampleRate);
  if (rate > 0 && fitsInt32(rate)) sampleRate = static_cast<float>(rate);
  return sampleRate;
}

VstInt32 EffectCoreExt::hostGetBlockSize() noexcept {
  const VstIntPtr size = callHost(audioMasterGetBlockSize);
  if (size > 0 && fitsInt32(size)) blockSize = raw(size);
  return blockSize;
}

VstInt32 EffectCoreExt::hostGetInputLatency() noexcept {
  return raw(callHost(audioMasterGetInputLatency));
}

VstInt32 EffectCoreExt::hostGetOutputLatency() noexcept {
  return raw(callHost(audioMasterGetOutputLatency));
}

AEffect* EffectCoreExt::hostGetPreviousPlug(VstInt32 input) noexcept {
  return asRecord<AEffect>(callHost(audioMasterGetPreviousPlug, 0, input));
}

AEffect* EffectCoreExt::hostGetNextPlug(VstInt32 output) noexcept {
  return asRecord<AEffect>(callHost(audioMasterGetNextPlug, 0, output));
}

VstInt32 EffectCoreExt::hostWillReplaceOrAccumulate() noexcept {
  return raw(callHost(audioMasterWillReplaceOrAccumulate));
}

VstInt32 EffectCoreExt::hostGetCurrentProcessLevel() noexcept {
  return raw(callHost(audioMasterGetCurrentProcessLevel));
}

VstInt32 EffectCoreExt::hostGetAutomationState() noexcept {
  return raw(callHost(audioMasterGetAutomationState));
}

bool EffectCoreExt::hostOfflineStart(VstAudioFile* files, VstInt32 numAudioFiles,
                                     VstInt32 numNewAudioFiles) noexcept {
  return isSet(callHost(audioMasterOfflineStart, numNewAudioFiles, numAudioFiles, files));
}

bool EffectCoreExt::hostOfflineRead(VstOfflineTask* task, VstInt32 option,
                                    bool readSource) noexcept {
  return isSet(callHost(audioMasterOfflineRead, readSource ? 1 : 0, option, task));
}

bool EffectCoreExt::hostOfflineWrite(VstOfflineTask* task, VstInt32 option) noexcept {
  return isSet(callHost(audioMasterOfflineWrite, 0, option, task));
}

// The two pass queries tell only whether the host reports a pass, not its number.
VstInt32 EffectCoreExt::hostOfflineGetCurrentPass() noexcept {
  return zeroOrOne(callHost(audioMasterOfflineGetCurrentPass));
}

VstInt32 EffectCoreExt::hostOfflineGetCurrentMetaPass() noexcept {
  return zeroOrOne(callHost(audioMasterOfflineGetCurrentMetaPass));
}

void EffectCoreExt::hostSetOutputSampleRate(float rate) noexcept {
  callHost(audioMasterSetOutputSampleRate, 0, 0, nullptr, rate);
}

VstSpeakerArrangement* EffectCoreExt::hostGetOutputSpeakerArrangement() noexcept {
  return asRecord<VstSpeakerArrangement>(callHost(audioMasterGetOutputSpeakerArrangement));
}

bool EffectCoreExt::hostGetVendorString(char* text) noexcept {
  return isSet(callHost(audioMasterGetVendorString, 0, 0, text));
}

bool EffectCoreExt::hostGetProductString(char* text) noexcept {
  return isSet(callHost(audioMasterGetProductString, 0, 0, text));
}

VstInt32 EffectCoreExt::hostGetVendorVersion() noexcept {
  return raw(callHost(audioMasterGetVendorVersion));
}

VstIntPtr EffectCoreExt::hostVendorSpecific(VstInt32 first, VstIntPtr second, void* data,
                                            float number) noexcept {
  return callHost(audioMasterVendorSpecific, first, second, data, number);
}

VstInt32 EffectCoreExt::hostCanDo(const char* text) noexcept {
  // Hosts answer 1 (can), -1 (cannot) or 0 (don't know); only 0 gives 0 here. The host only
  // reads the text, the callback's pointer argument is just not const.
  return zeroOrOne(callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text)));
}

VstInt32 EffectCoreExt::hostGetLanguage() noexcept { return raw(callHost(audioMasterGetLanguage)); }

void* EffectCoreExt::hostOpenWindow(void* window) noexcept {
  return asRecord<void>(callHost(audioMasterOpenWindow, 0, 0, window));
}

bool EffectCoreExt::hostCloseWindow(void* window) noexcept {
  return isSet(callHost(audioMasterCloseWindow, 0, 0, window));
}

void* EffectCoreExt::hostGetDirectory() noexcept {
  return asRecord<void>(callHost(audioMasterGetDirectory));
}

bool EffectCoreExt::hostUpdateDisplay() noexcept {
  return isSet(callHost(audioMasterUpdateDisplay));
}

bool EffectCoreExt::hostBeginEdit(VstInt32 index) noexcept {
  return isSet(callHost(audioMasterBeginEdit, index));
}

bool EffectCoreExt::hostEndEdit(VstInt32 index) noexcept {
  return isSet(callHost(audioMasterEndEdit, index));
}

bool EffectCoreExt::hostOpenFileSelector(VstFileSelect* selector) noexcept {
  // Without a selector there is nothing for the host to fill in.
  return selector != nullptr && isSet(callHost(audioMasterOpenFileSelector, 0, 0, selector));
}

VstSpeakerArrangement* EffectCoreExt::hostGetInputSpeakerArrangement() noexcept {
  return asRecord<VstSpeakerArrangement>(callHost(audioMasterGetInputSpeakerArrangement));
}
