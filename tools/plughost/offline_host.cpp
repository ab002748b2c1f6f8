/*
 * Answers the requests a plug-in makes of its host, from one process-wide set of settings and
 * fixed names. offlineHostCallback is the function a plug-in receives at its entry; it works out
 * the answer first and then, when a trace stream is set, prints the request together with that
 * answer. Requests without a case of their own get 0. The settings should be in place before a
 * plug-in is created, since its entry can already call back.
 */
#include "tools/plughost/offline_host.h"

#include <cstring>

#include "host/opcodes.h"

namespace {

// Global because the callback's parameters carry no pointer to host data. It is read without a
// lock, so it should not change while a plug-in may be calling.
OfflineHostSettings settings;

struct NamedOpcode {
  VstInt32 opcode;
  const char* name;
};

// Serves only to name opcodes. An opcode missing here is traced as "(unknown)" but answered just
// the same, and being listed does not mean that it has an answer of its own.
constexpr NamedOpcode kHostOpcodeNames[] = {
    {audioMasterAutomate, "audioMasterAutomate"},
    {audioMasterVersion, "audioMasterVersion"},
    {audioMasterCurrentId, "audioMasterCurrentId"},
    {audioMasterIdle, "audioMasterIdle"},
    {audioMasterPinConnected, "audioMasterPinConnected"},
    {audioMasterWantMidi, "audioMasterWantMidi"},
    {audioMasterGetTime, "audioMasterGetTime"},
    {audioMasterProcessEvents, "audioMasterProcessEvents"},
    {audioMasterSetTime, "audioMasterSetTime"},
    {audioMasterTempoAt, "audioMasterTempoAt"},
    {audioMasterGetNumAutomatableParameters, "audioMasterGetNumAutomatableParameters"},
    {audioMasterGetParameterQuantization, "audioMasterGetParameterQuantization"},
    {audioMasterIOChanged, "audioMasterIOChanged"},
    {audioMasterNeedIdle, "audioMasterNeedIdle"},
    {audioMasterSizeWindow, "audioMasterSizeWindow"},
    {audioMasterGetSampleRate, "audioMasterGetSampleRate"},
    {audioMasterGetBlockSize, "audioMasterGetBlockSize"},
    {audioMasterGetInputLatency, "audioMasterGetInputLatency"},
    {audioMasterGetOutputLatency, "audioMasterGetOutputLatency"},
    {audioMasterGetPreviousPlug, "audioMasterGetPreviousPlug"},
    {audioMasterGetNextPlug, "audioMasterGetNextPlug"},
    {audioMasterWillReplaceOrAccumulate, "audioMasterWillReplaceOrAccumulate"},
    {audioMasterGetCurrentProcessLevel, "audioMasterGetCurrentProcessLevel"},
    {audioMasterGetAutomationState, "audioMasterGetAutomationState"},
    {audioMasterOfflineStart, "audioMasterOfflineStart"},
    {audioMasterOfflineRead, "audioMasterOfflineRead"},
    {audioMasterOfflineWrite, "audioMasterOfflineWrite"},
    {audioMasterOfflineGetCurrentPass, "audioMasterOfflineGetCurrentPass"},
    {audioMasterOfflineGetCurrentMetaPass, "audioMasterOfflineGetCurrentMetaPass"},
    {audioMasterSetOutputSampleRate, "audioMasterSetOutputSampleRate"},
    {audioMasterGetOutputSpeakerArrangement, "audioMasterGetOutputSpeakerArrangement"},
    {audioMasterGetVendorString, "audioMasterGetVendorString"},
    {audioMasterGetProductString, "audioMasterGetProductString"},
    {audioMasterGetVendorVersion, "audioMasterGetVendorVersion"},
    {audioMasterVendorSpecific, "audioMasterVendorSpecific"},
    {audioMasterSetIcon, "audioMasterSetIcon"},
    {audioMasterCanDo, "audioMasterCanDo"},
    {audioMasterGetLanguage, "audioMasterGetLanguage"},
    {audioMasterOpenWindow, "audioMasterOpenWindow"},
    {audioMasterCloseWindow, "audioMasterCloseWindow"},
    {audioMasterGetDirectory, "audioMasterGetDirectory"},
    {audioMasterUpdateDisplay, "audioMasterUpdateDisplay"},
    {audioMasterBeginEdit, "audioMasterBeginEdit"},
    {audioMasterEndEdit, "audioMasterEndEdit"},
    {audioMasterOpenFileSelector, "audioMasterOpenFileSelector"},
    {audioMasterCloseFileSelector, "audioMasterCloseFileSelector"},
    {audioMasterEditFile, "audioMasterEditFile"},
    {audioMasterGetChunkFile, "audioMasterGetChunkFile"},
    {audioMasterGetInputSpeakerArrangement, "audioMasterGetInputSpeakerArrangement"},
};

// The host answers 0 for a connected pin. plughost connects exactly the pins the record
// announces, so a pin is connected when its number lies below the record's count.
VstIntPtr pinAnswer(const AEffect* effect, VstInt32 pin, VstIntPtr isOutput) {
  // A plug-in can ask before its record exists, for example from inside its entry; with no counts
  // to look at, the pin is reported as not connected.
  if (effect == nullptr) return 1;
  const VstInt32 count = isOutput != 0 ? effect->numOutputs : effect->numInputs;
  // With numInputs 2, input pins 0 and 1 answer 0, while pins 2 and -1 answer 1.
  return pin >= 0 && pin < count ? 0 : 1;
}

// The VST 2 interface passes no size for these buffers; both names are far below the shortest
// size hosts and plug-ins use for them.
VstIntPtr writeName(void* buffer, const char* name) {
  // Answering 0 tells the plug-in that no name was written.
  if (buffer == nullptr) return 0;
  // The extra byte copies the closing zero, so the buffer need not be cleared beforehand.
  std::memcpy(buffer, name, std::strlen(name) + 1);
  return 1;
}

VstIntPtr answerRequest(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                        void* ptr) {
  switch (opcode) {
    case audioMasterVersion: return kOfflineHostVersion;
    case audioMasterGetSampleRate: return settings.sampleRate;
    case audioMasterGetBlockSize: return settings.blockSize;
    // For this request index is the pin and value tells the side: zero for inputs, anything else
    // for outputs.
    case audioMasterPinConnected: return pinAnswer(effect, index, value);
    case audioMasterGetVendorString: return writeName(ptr, kOfflineHostVendor);
    case audioMasterGetProductString: return writeName(ptr, kOfflineHostProduct);
    case audioMasterGetVendorVersion: return kOfflineHostVendorVersion;
    // Includes requests that are named in the table, such as audioMasterGetTime, where 0 means
    // that no time information is available.
    default: return 0;
  }
}

void traceRequest(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt,
                  VstIntPtr answer) {
  // The name is null for an unlisted opcode and must be replaced before it reaches %s.
  const char* name = hostOpcodeName(opcode);
  // Needs a trace stream, which the callback checks. The casts to long long match %lld whatever
  // the width of VstIntPtr on the platform.
  static_cast<void>(std::fprintf(
      settings.trace, "trace: host request %d %s index %d value %lld ptr %p opt %g -> %lld\n",
      opcode, name != nullptr ? name : "(unknown)", index, static_cast<long long>(value), ptr,
      static_cast<double>(opt), static_cast<long long>(answer)));
}

}  // namespace

// Replaces the whole set, so a field the caller left at its default overwrites an earlier value. A
// trace stream given here must stay open as long as a plug-in can call back.
void configureOfflineHost(const OfflineHostSettings& newSettings) { settings = newSettings; }

// Refers to the live settings, not to a snapshot: a later configureOfflineHost shows through a
// reference kept from here.
const OfflineHostSettings& offlineHostSettings() { return settings; }

// Called from plug-in code, so VST_CALL must match the convention the plug-in uses, and noexcept
// keeps exceptions from passing through its frames. effect may be null here; only the pin request
// looks into it.
VstIntPtr VST_CALL offlineHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                       VstIntPtr value, void* ptr, float opt) noexcept {
  // Answering comes before tracing so that the trace line can show the result, and the answer is
  // the same with or without a trace.
  const VstIntPtr answer = answerRequest(effect, opcode, index, value, ptr);
  if (settings.trace != nullptr) traceRequest(opcode, index, value, ptr, opt, answer);
  return answer;
}

const char* hostOpcodeName(VstInt32 opcode) {
  // A linear search is enough, as the callback looks names up only while tracing. The returned
  // text is a literal that lives as long as the program, so callers may keep the pointer.
  for (const NamedOpcode& entry : kHostOpcodeNames) {
    if (entry.opcode == opcode) return entry.name;
  }
  return nullptr;
}
