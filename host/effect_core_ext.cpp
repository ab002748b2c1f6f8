/*
 * Gives the extension operations answers that suit a plug-in with no special features, so a
 * derived class overrides just what it supports. Many of them ignore their arguments, change
 * nothing and answer false, 0 or null. Others work on state inherited from EffectCore: the flag
 * setters go through changeFlag, getPlugCategory reads one of those flags back, and
 * setBlockSizeAndSampleRate writes the two members that getBlockSize and getSampleRate answer.
 */
#include "host/effect_core_ext.h"

EffectCoreExt::EffectCoreExt(audioMasterCallback hostCallback, VstInt32 numPrograms,
                             VstInt32 numParams) noexcept
    : EffectCore(hostCallback, numPrograms, numParams) {}

EffectCoreExt::~EffectCoreExt() = default;

// Lends the editor without giving it away: the unique_ptr still owns it, so a caller must not
// delete it. Null when no editor is attached.
EffectEditor* EffectCoreExt::attachedEditor() noexcept { return editor.get(); }

VstInt32 EffectCoreExt::processEvents(VstEvents* /*events*/) noexcept { return 0; }

// Answers true for any index, even one outside the parameter range, so a class with parameters
// that must not be automated has to override this.
bool EffectCoreExt::canBeAutomated(VstInt32 /*index*/) noexcept { return true; }

bool EffectCoreExt::string2Parameter(VstInt32 /*index*/, char* /*text*/) noexcept { return false; }

float EffectCoreExt::channelParameter(VstInt32 /*channel*/, VstInt32 /*index*/) noexcept {
  return 0.0F;
}

VstInt32 EffectCoreExt::getNumProgramCategories() noexcept { return 1; }

// Leaves the text buffer untouched, so on false the caller has no name to read, even though
// getNumProgramCategories reports one category.
bool EffectCoreExt::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/,
                                          char* /*text*/) noexcept {
  return false;
}

bool EffectCoreExt::copyProgram(VstInt32 /*destination*/) noexcept { return false; }

void EffectCoreExt::connectInput(VstInt32 /*index*/, bool /*state*/) noexcept {}

void EffectCoreExt::connectOutput(VstInt32 /*index*/, bool /*state*/) noexcept {}

bool EffectCoreExt::getInputProperties(VstInt32 /*index*/,
                                       VstPinProperties* /*properties*/) noexcept {
  return false;
}

bool EffectCoreExt::getOutputProperties(VstInt32 /*index*/,
                                        VstPinProperties* /*properties*/) noexcept {
  return false;
}

// The category is derived from the flag that setIsSynth writes, so the two cannot disagree. The
// constructor leaves flags at 0, which gives kPlugCategUnknown until setIsSynth(true) is called. A
// class with a more exact category must override this.
VstInt32 EffectCoreExt::getPlugCategory() noexcept {
  return (effect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

void EffectCoreExt::setExtIsAsync(bool state) noexcept { changeFlag(effFlagsExtIsAsync, state); }

void EffectCoreExt::setExtHasBuffer(bool state) noexcept {
  changeFlag(effFlagsExtHasBuffer, state);
}

VstInt32 EffectCoreExt::getCurrentPosition() noexcept { return 0; }

float* EffectCoreExt::getDestinationBuffer() noexcept { return nullptr; }

bool EffectCoreExt::offlineNotify(VstAudioFile* /*files*/, VstInt32 /*numAudioFiles*/,
                                  bool /*start*/) noexcept {
  return false;
}

bool EffectCoreExt::offlinePrepare(VstOfflineTask* /*task*/, VstInt32 /*count*/) noexcept {
  return false;
}

bool EffectCoreExt::offlineRun(VstOfflineTask* /*task*/, VstInt32 /*count*/) noexcept {
  return false;
}

VstInt32 EffectCoreExt::offlinePassCount() noexcept { return 0; }

VstInt32 EffectCoreExt::offlineMetaPassCount() noexcept { return 0; }

void EffectCoreExt::setIsSynth(bool state) noexcept { changeFlag(effFlagsIsSynth, state); }

void EffectCoreExt::setNoSoundInStop(bool state) noexcept {
  changeFlag(effFlagsNoSoundInStop, state);
}

bool EffectCoreExt::processVarIo(VstVariableIo* /*io*/) noexcept { return false; }

// Declines without looking at either arrangement; the channel counts in the record stay as they
// are.
bool EffectCoreExt::setSpeakerArrangement(VstSpeakerArrangement* /*input*/,
                                          VstSpeakerArrangement* /*output*/) noexcept {
  return false;
}

// After a call with 512 and 48000 the default getBlockSize answers 512 and getSampleRate 48000.
// Neither value is checked.
void EffectCoreExt::setBlockSizeAndSampleRate(VstInt32 newBlockSize, float newSampleRate) noexcept {
  // Stored directly: a class that overrides setBlockSize or setSampleRate is not told.
  blockSize = newBlockSize;
  sampleRate = newSampleRate;
}

bool EffectCoreExt::setBypass(bool /*on*/) noexcept { return false; }

// On false this and the three text operations after it leave the buffer as it was, unlike the base
// getProgramName, which writes an empty text. The caller has to test the answer before it reads
// the buffer.
bool EffectCoreExt::getEffectName(char* /*text*/) noexcept { return false; }

bool EffectCoreExt::getErrorText(char* /*text*/) noexcept { return false; }

bool EffectCoreExt::getVendorString(char* /*text*/) noexcept { return false; }

bool EffectCoreExt::getProductString(char* /*text*/) noexcept { return false; }

VstInt32 EffectCoreExt::getVendorVersion() noexcept { return 0; }

VstIntPtr EffectCoreExt::vendorSpecific(VstInt32 /*first*/, VstIntPtr /*second*/, void* /*data*/,
                                        float /*number*/) noexcept {
  return 0;
}

// In VST 2 this answer has three values: 1 for yes, -1 for no and 0 for not known. The default
// gives 0 whatever is asked, so it promises nothing and rules nothing out.
VstInt32 EffectCoreExt::canDo(char* /*text*/) noexcept { return 0; }

void* EffectCoreExt::getIcon() noexcept { return nullptr; }

bool EffectCoreExt::setViewPosition(VstInt32 /*x*/, VstInt32 /*y*/) noexcept { return false; }

VstInt32 EffectCoreExt::getTailSize() noexcept { return 0; }

VstInt32 EffectCoreExt::idle() noexcept { return 0; }

bool EffectCoreExt::getParameterProperties(VstInt32 /*index*/,
                                           VstParameterProperties* /*properties*/) noexcept {
  return false;
}

bool EffectCoreExt::keysRequired() noexcept { return false; }

VstInt32 EffectCoreExt::getVstVersion() noexcept { return 2300; }

VstInt32 EffectCoreExt::getMidiProgramName(VstInt32 /*channel*/,
                                           MidiProgramName* /*name*/) noexcept {
  return 0;
}

// Uses -1 because 0 would be a valid program number.
VstInt32 EffectCoreExt::getCurrentMidiProgram(VstInt32 /*channel*/,
                                              MidiProgramName* /*name*/) noexcept {
  return -1;
}

VstInt32 EffectCoreExt::getMidiProgramCategory(VstInt32 /*channel*/,
                                               MidiProgramCategory* /*category*/) noexcept {
  return 0;
}

bool EffectCoreExt::hasMidiProgramsChanged(VstInt32 /*channel*/) noexcept { return false; }

bool EffectCoreExt::getMidiKeyName(VstInt32 /*channel*/, MidiKeyName* /*keyName*/) noexcept {
  return false;
}

bool EffectCoreExt::beginSetProgram() noexcept { return false; }

bool EffectCoreExt::endSetProgram() noexcept { return false; }

// Hands the count back unchanged and keeps no copy, so a class that needs the total must store it
// in an override.
VstInt32 EffectCoreExt::setTotalSampleToProcess(VstInt32 count) noexcept { return count; }

// In VST 2 a 0 ends the host's walk through a shell's plug-ins, so by default the list is empty.
VstInt32 EffectCoreExt::shellGetNextPlugin(char* /*name*/) noexcept { return 0; }

VstInt32 EffectCoreExt::startProcess() noexcept { return 0; }

VstInt32 EffectCoreExt::stopProcess() noexcept { return 0; }

bool EffectCoreExt::setPanLaw(VstInt32 /*type*/, float /*gain*/) noexcept { return false; }

// In VST 2, 1 accepts the bank and -1 refuses it; 0 does neither and leaves the decision to the
// host. beginLoadProgram answers in the same way.
VstInt32 EffectCoreExt::beginLoadBank(VstPatchChunkInfo* /*info*/) noexcept { return 0; }

VstInt32 EffectCoreExt::beginLoadProgram(VstPatchChunkInfo* /*info*/) noexcept { return 0; }
