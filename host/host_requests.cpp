#include "host/effect_core_ext.h"

// The requests a plug-in class can send to its host. Each is one synchronous call of the host
// callback on the caller's thread, with this instance's record as the effect argument and 0,
// null or 0.0 for every argument a request does not use. Without a callback every request
// answers a fixed fallback and the host is not called.

namespace {

bool isSet(VstIntPtr answer) noexcept { return answer != 0; }

template <typename Record>
Record* asRecord(VstIntPtr answer) noexcept {
  return reinterpret_cast<Record*>(answer);
}

}  // namespace

// --- EffectCore --------------------------------------------------------------------------------

void EffectCore::setParameterAutomated(VstInt32 index, float value) noexcept {
  // The plug-in's own store takes the value first, with or without a host to tell.
  setParameter(index, value);
  if (hostCallback != nullptr) callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstInt32 EffectCore::hostVersion() noexcept {
  if (hostCallback == nullptr) return 1;
  // A host that answers 0 predates the version query: it speaks version 1.
  const VstIntPtr version = callHost(audioMasterVersion);
  return version == 0 ? 1 : static_cast<VstInt32>(version);
}

VstInt32 EffectCore::hostCurrentId() noexcept {
  return hostCallback ? static_cast<VstInt32>(callHost(audioMasterCurrentId)) : 0;
}

void EffectCore::hostIdle() noexcept {
  if (hostCallback != nullptr) callHost(audioMasterIdle);
}

// The host answers 0 for a connected pin; without a host every pin counts as connected.
bool EffectCore::isInputConnected(VstInt32 input) noexcept {
  return hostCallback == nullptr || callHost(audioMasterPinConnected, input, 0) == 0;
}

bool EffectCore::isOutputConnected(VstInt32 output) noexcept {
  return hostCallback == nullptr || callHost(audioMasterPinConnected, output, 1) == 0;
}

// --- EffectCoreExt -----------------------------------------------------------------------------

void EffectCoreExt::hostWantMidi(VstInt32 filter) noexcept {
  if (hostCallback != nullptr) callHost(audioMasterWantMidi, 0, filter);
}

VstTimeInfo* EffectCoreExt::hostGetTime(VstInt32 filter) noexcept {
  return hostCallback ? asRecord<VstTimeInfo>(callHost(audioMasterGetTime, 0, filter)) : nullptr;
}

VstInt32 EffectCoreExt::hostTempoAt(VstInt32 position) noexcept {
  return hostCallback ? static_cast<VstInt32>(callHost(audioMasterTempoAt, 0, position)) : 0;
}

VstInt32 EffectCoreExt::hostGetNumAutomatableParameters() noexcept {
  return hostCallback ? static_cast<VstInt32>(callHost(audioMasterGetNumAutomatableParameters))
                      : 0;
}

VstInt32 EffectCoreExt::hostGetParameterQuantization() noexcept {
  return hostCallback ? static_cast<VstInt32>(callHost(audioMasterGetParameterQuantization)) : 0;
}

bool EffectCoreExt::hostIOChanged() noexcept {
  return hostCallback && isSet(callHost(audioMasterIOChanged));
}

bool EffectCoreExt::hostNeedIdle() noexcept {
  return hostCallback && isSet(callHost(audioMasterNeedIdle));
}

bool EffectCoreExt::hostSizeWindow(VstInt32 width, VstInt32 height) noexcept {
  return hostCallback && isSet(callHost(audioMasterSizeWindow, width, height));
}

float EffectCoreExt::hostGetSampleRate() noexcept {
  if (hostCallback != nullptr) {
    // Only a positive answer is a sample rate; anything else keeps the one we have.
    const VstIntPtr rate = callHost(audioMasterGetSampleRate);
    if (rate > 0) sampleRate = static_cast<float>(rate);
  }
  return sampleRate;
}

VstInt32 EffectCoreExt::hostGetBlockSize() noexcept {
  if (hostCallback != nullptr) {
    const VstIntPtr size = callHost(audioMasterGetBlockSize);
    if (size > 0) blockSize = static_cast<VstInt32>(size);
  }
  return blockSize;
}

VstInt32 EffectCoreExt::hostGetInputLatency() noexcept {
  return hostCallback ? static_cast<VstInt32>(callHost(audioMasterGetInputLatency)) : 0;
}

VstInt32 EffectCoreExt::hostGetOutputLatency() noexcept {
  return hostCallback ? static_cast<VstInt32>(callHost(audioMasterGetOutputLatency)) : 0;
}

AEffect* EffectCoreExt::hostGetPreviousPlug(VstInt32 input) noexcept {
  return hostCallback ? asRecord<AEffect>(callHost(audioMasterGetPreviousPlug, 0, input))
                      : nullptr;
}

AEffect* EffectCoreExt::hostGetNextPlug(VstInt32 output) noexcept {
  return hostCallback ? asRecord<AEffect>(callHost(audioMasterGetNextPlug, 0, output)) : nullptr;
}

VstInt32 EffectCoreExt::hostWillReplaceOrAccumulate() noexcept {
  return hostCallback ? static_cast<VstInt32>(callHost(audioMasterWillReplaceOrAccumulate)) : 0;
}

VstInt32 EffectCoreExt::hostGetCurrentProcessLevel() noexcept {
  return hostCallback ? static_cast<VstInt32>(callHost(audioMasterGetCurrentProcessLevel)) : 0;
}

VstInt32 EffectCoreExt::hostGetAutomationState() noexcept {
  return hostCallback ? static_cast<VstInt32>(callHost(audioMasterGetAutomationState)) : 0;
}

bool EffectCoreExt::hostOfflineRead(VstOfflineTask* task, VstInt32 option,
                                    bool readSource) noexcept {
  return hostCallback && isSet(callHost(audioMasterOfflineRead, readSource ? 1 : 0, option, task));
}

bool EffectCoreExt::hostOfflineWrite(VstOfflineTask* task, VstInt32 option) noexcept {
  return hostCallback && isSet(callHost(audioMasterOfflineWrite, 0, option, task));
}

bool EffectCoreExt::hostOfflineStart(VstAudioFile* files, VstInt32 numAudioFiles,
                                     VstInt32 numNewAudioFiles) noexcept {
  return hostCallback &&
         isSet(callHost(audioMasterOfflineStart, numNewAudioFiles, numAudioFiles, files));
}

VstInt32 EffectCoreExt::hostOfflineGetCurrentPass() noexcept {
  return hostCallback && isSet(callHost(audioMasterOfflineGetCurrentPass)) ? 1 : 0;
}

VstInt32 EffectCoreExt::hostOfflineGetCurrentMetaPass() noexcept {
  return hostCallback && isSet(callHost(audioMasterOfflineGetCurrentMetaPass)) ? 1 : 0;
}

void EffectCoreExt::hostSetOutputSampleRate(float rate) noexcept {
  if (hostCallback != nullptr) callHost(audioMasterSetOutputSampleRate, 0, 0, nullptr, rate);
}

VstSpeakerArrangement* EffectCoreExt::hostGetInputSpeakerArrangement() noexcept {
  return hostCallback
             ? asRecord<VstSpeakerArrangement>(callHost(audioMasterGetInputSpeakerArrangement))
             : nullptr;
}

VstSpeakerArrangement* EffectCoreExt::hostGetOutputSpeakerArrangement() noexcept {
  return hostCallback
             ? asRecord<VstSpeakerArrangement>(callHost(audioMasterGetOutputSpeakerArrangement))
             : nullptr;
}

bool EffectCoreExt::hostGetVendorString(char* text) noexcept {
  return hostCallback && isSet(callHost(audioMasterGetVendorString, 0, 0, text));
}

bool EffectCoreExt::hostGetProductString(char* text) noexcept {
  return hostCallback && isSet(callHost(audioMasterGetProductString, 0, 0, text));
}

VstInt32 EffectCoreExt::hostGetVendorVersion() noexcept {
  return hostCallback ? static_cast<VstInt32>(callHost(audioMasterGetVendorVersion)) : 0;
}

VstIntPtr EffectCoreExt::hostVendorSpecific(VstInt32 first, VstIntPtr second, void* data,
                                            float number) noexcept {
  return hostCallback ? callHost(audioMasterVendorSpecific, first, second, data, number) : 0;
}

VstInt32 EffectCoreExt::hostCanDo(const char* text) noexcept {
  // Hosts answer 1 (can), -1 (cannot) or 0 (don't know); only 0 gives 0 here.
  return hostCallback && isSet(callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text))) ? 1 : 0;
}

VstInt32 EffectCoreExt::hostGetLanguage() noexcept {
  return hostCallback ? static_cast<VstInt32>(callHost(audioMasterGetLanguage)) : 0;
}

void* EffectCoreExt::hostOpenWindow(void* window) noexcept {
  return hostCallback ? asRecord<void>(callHost(audioMasterOpenWindow, 0, 0, window)) : nullptr;
}

bool EffectCoreExt::hostCloseWindow(void* window) noexcept {
  return hostCallback && isSet(callHost(audioMasterCloseWindow, 0, 0, window));
}

void* EffectCoreExt::hostGetDirectory() noexcept {
  return hostCallback ? asRecord<void>(callHost(audioMasterGetDirectory)) : nullptr;
}

bool EffectCoreExt::hostUpdateDisplay() noexcept {
  return hostCallback && isSet(callHost(audioMasterUpdateDisplay));
}

bool EffectCoreExt::hostBeginEdit(VstInt32 index) noexcept {
  return hostCallback && isSet(callHost(audioMasterBeginEdit, index));
}

bool EffectCoreExt::hostEndEdit(VstInt32 index) noexcept {
  return hostCallback && isSet(callHost(audioMasterEndEdit, index));
}

bool EffectCoreExt::hostOpenFileSelector(VstFileSelect* selector) noexcept {
  return hostCallback && selector != nullptr &&
         isSet(callHost(audioMasterOpenFileSelector, 0, 0, selector));
}
