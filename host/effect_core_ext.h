/*
 * Widens the plug-in interface with the VST 2 extension operations, which a derived class
 * overrides one by one. All state stays in EffectCore: the flag setters and the combined block
 * size and sample rate setter act on its record and members. The class is still abstract, because
 * process remains pure virtual. In the common C++ ABIs virtual table slots follow declaration
 * order, so an operation inserted mid-list moves every later one, and code built against the old
 * order would call the wrong function.
 */
#pragma once

#include "host/effect_core.h"
#include "host/speaker_arrangement.h"
#include "host/vst_records.h"

// Base class adding the VST 2 extension interface to EffectCore: the answers to the extension
// opcodes 25-76, further host requests, four flag setters and the speaker-arrangement helpers.
// It adds no data members. Threads and exceptions: as for EffectCore.
class EffectCoreExt : public EffectCore {
 public:
  EffectCoreExt(audioMasterCallback hostCallback, VstInt32 numPrograms,
                VstInt32 numParams) noexcept;

  // fromRecord yields an EffectCore pointer; since the base destructor is virtual, deleting
  // through that pointer runs the derived destructors too.
  ~EffectCoreExt() override;
  // Replaces the base switch, which answers 0 to every opcode outside 0-24. A class that overrides
  // this again must pass on the opcodes it does not handle, or the operations behind them are no
  // longer reached.
  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                       float opt) noexcept override;

  // The operations added here, in their fixed declaration order.
  virtual EffectEditor* attachedEditor() noexcept;
  virtual void hostWantMidi(VstInt32 filter) noexcept;
  virtual VstTimeInfo* hostGetTime(VstInt32 filter) noexcept;
  virtual VstInt32 hostTempoAt(VstInt32 position) noexcept;
  virtual VstInt32 processEvents(VstEvents* events) noexcept;
  virtual VstInt32 hostGetNumAutomatableParameters() noexcept;
  virtual VstInt32 hostGetParameterQuantization() noexcept;
  virtual bool canBeAutomated(VstInt32 index) noexcept;
  // In VST 2 a null text asks just whether the parameter can be set from text, so an override must
  // test for null before it reads.
  virtual bool string2Parameter(VstInt32 index, char* text) noexcept;
  virtual float channelParameter(VstInt32 channel, VstInt32 index) noexcept;
  virtual VstInt32 getNumProgramCategories() noexcept;
  // A VST 2 host may pass category -1 to number the programs straight through, regardless of
  // category; an override should not use it as an array index unchecked.
  virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) noexcept;
  virtual bool copyProgram(VstInt32 destination) noexcept;
  virtual bool hostIOChanged() noexcept;
  virtual bool hostNeedIdle() noexcept;
  virtual bool hostSizeWindow(VstInt32 width, VstInt32 height) noexcept;
  // Distinct from the inherited getSampleRate, which answers the stored member without asking the
  // host.
  virtual float hostGetSampleRate() noexcept;
  virtual VstInt32 hostGetBlockSize() noexcept;
  virtual VstInt32 hostGetInputLatency() noexcept;
  virtual VstInt32 hostGetOutputLatency() noexcept;
  virtual AEffect* hostGetPreviousPlug(VstInt32 input) noexcept;
  virtual AEffect* hostGetNextPlug(VstInt32 output) noexcept;
  virtual void connectInput(VstInt32 index, bool state) noexcept;
  virtual void connectOutput(VstInt32 index, bool state) noexcept;
  // An override fills the record and answers true; with false the caller must not rely on its
  // contents.
  virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties) noexcept;
  virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties) noexcept;
  virtual VstInt32 getPlugCategory() noexcept;
  virtual VstInt32 hostWillReplaceOrAccumulate() noexcept;
  virtual VstInt32 hostGetCurrentProcessLevel() noexcept;
  virtual VstInt32 hostGetAutomationState() noexcept;
  virtual void setExtIsAsync(bool state) noexcept;
  virtual void setExtHasBuffer(bool state) noexcept;
  virtual VstInt32 getCurrentPosition() noexcept;
  virtual float* getDestinationBuffer() noexcept;
  virtual bool hostOfflineRead(VstOfflineTask* task, VstInt32 option, bool readSource) noexcept;
  virtual bool hostOfflineWrite(VstOfflineTask* task, VstInt32 option) noexcept;
  virtual bool hostOfflineStart(VstAudioFile* files, VstInt32 numAudioFiles,
                                VstInt32 numNewAudioFiles) noexcept;
  virtual VstInt32 hostOfflineGetCurrentPass() noexcept;
  virtual VstInt32 hostOfflineGetCurrentMetaPass() noexcept;
  virtual bool offlineNotify(VstAudioFile* files, VstInt32 numAudioFiles, bool start) noexcept;
  // In VST 2 task points to the first of count tasks, not to a single one; the same holds for
  // offlineRun.
  virtual bool offlinePrepare(VstOfflineTask* task, VstInt32 count) noexcept;
  virtual bool offlineRun(VstOfflineTask* task, VstInt32 count) noexcept;
  virtual VstInt32 offlinePassCount() noexcept;
  virtual VstInt32 offlineMetaPassCount() noexcept;
  virtual void hostSetOutputSampleRate(float rate) noexcept;
  virtual VstSpeakerArrangement* hostGetInputSpeakerArrangement() noexcept;
  virtual VstSpeakerArrangement* hostGetOutputSpeakerArrangement() noexcept;
  virtual bool hostGetVendorString(char* text) noexcept;
  virtual bool hostGetProductString(char* text) noexcept;
  virtual VstInt32 hostGetVendorVersion() noexcept;
  virtual VstIntPtr hostVendorSpecific(VstInt32 first, VstIntPtr second, void* data,
                                       float number) noexcept;
  virtual VstInt32 hostCanDo(const char* text) noexcept;
  // Also decides what the default getPlugCategory answers, so a synth needs this call even if it
  // overrides nothing else about its category.
  virtual void setIsSynth(bool state) noexcept;
  virtual void setNoSoundInStop(bool state) noexcept;
  virtual VstInt32 hostGetLanguage() noexcept;
  virtual void* hostOpenWindow(void* window) noexcept;
  virtual bool hostCloseWindow(void* window) noexcept;
  virtual void* hostGetDirectory() noexcept;
  virtual bool hostUpdateDisplay() noexcept;
  virtual bool processVarIo(VstVariableIo* io) noexcept;
  virtual bool setSpeakerArrangement(VstSpeakerArrangement* input,
                                     VstSpeakerArrangement* output) noexcept;
  // Takes the addresses of the caller's pointers, so that arrangements can be handed back through
  // them; setSpeakerArrangement receives the arrangements themselves.
  virtual bool getSpeakerArrangement(VstSpeakerArrangement** inputHolder,
                                     VstSpeakerArrangement** outputHolder) noexcept;
  // These parameter names equal the inherited members, so the definition calls them newBlockSize
  // and newSampleRate; with the names used here, an assignment would set the parameter to itself
  // and leave the member alone. An override has to store both values or call this version.
  virtual void setBlockSizeAndSampleRate(VstInt32 blockSize, float sampleRate) noexcept;
  virtual bool setBypass(bool on) noexcept;
  // No buffer size is passed here or to the text operations below, so an override must keep within
  // the length VST 2 sets for each text, the closing zero included.
  virtual bool getEffectName(char* text) noexcept;
  virtual bool getErrorText(char* text) noexcept;
  virtual bool getVendorString(char* text) noexcept;
  virtual bool getProductString(char* text) noexcept;
  virtual VstInt32 getVendorVersion() noexcept;
  // second is as wide as a pointer; narrowing it to VstInt32 would lose the upper half on 64-bit
  // targets.
  virtual VstIntPtr vendorSpecific(VstInt32 first, VstIntPtr second, void* data,
                                   float number) noexcept;
  virtual VstInt32 canDo(char* text) noexcept;
  virtual void* getIcon() noexcept;
  virtual bool setViewPosition(VstInt32 x, VstInt32 y) noexcept;
  virtual VstInt32 getTailSize() noexcept;
  virtual VstInt32 idle() noexcept;
  virtual bool getParameterProperties(VstInt32 index, VstParameterProperties* properties) noexcept;
  virtual bool keysRequired() noexcept;
  virtual VstInt32 getVstVersion() noexcept;
  // In VST 2 the caller sets the program index inside the record to say which program it asks
  // about, and the answer is the number of programs used on the channel. The default 0 therefore
  // means that there are none.
  virtual VstInt32 getMidiProgramName(VstInt32 channel, MidiProgramName* name) noexcept;
  virtual VstInt32 getCurrentMidiProgram(VstInt32 channel, MidiProgramName* name) noexcept;
  virtual VstInt32 getMidiProgramCategory(VstInt32 channel, MidiProgramCategory* category) noexcept;
  virtual bool hasMidiProgramsChanged(VstInt32 channel) noexcept;
  virtual bool getMidiKeyName(VstInt32 channel, MidiKeyName* keyName) noexcept;
  // VST 2 hosts call this before a program change and endSetProgram after it, so an override that
  // holds something back here must release it there.
  virtual bool beginSetProgram() noexcept;
  virtual bool endSetProgram() noexcept;
  // VST 2 expects an edit to be bracketed: hostBeginEdit, then the setParameterAutomated calls,
  // then hostEndEdit with the same index.
  virtual bool hostBeginEdit(VstInt32 index) noexcept;
  virtual bool hostEndEdit(VstInt32 index) noexcept;
  virtual bool hostOpenFileSelector(VstFileSelect* selector) noexcept;
  virtual VstInt32 setTotalSampleToProcess(VstInt32 count) noexcept;
  virtual VstInt32 shellGetNextPlugin(char* name) noexcept;
  // Separate from resume and suspend, which effMainsChanged reaches; overriding startProcess and
  // stopProcess does not replace those two.
  virtual VstInt32 startProcess() noexcept;
  virtual VstInt32 stopProcess() noexcept;
  virtual bool setPanLaw(VstInt32 type, float gain) noexcept;
  virtual VstInt32 beginLoadBank(VstPatchChunkInfo* info) noexcept;
  virtual VstInt32 beginLoadProgram(VstPatchChunkInfo* info) noexcept;
  virtual bool newArrangement(VstSpeakerArrangement** holder, VstInt32 count) noexcept;
  virtual bool freeArrangement(VstSpeakerArrangement** holder) noexcept;
  virtual bool copySpeakerProperties(VstSpeakerProperties* to, VstSpeakerProperties* from) noexcept;
  // The target is passed as the address of a pointer, so the pointer itself can be replaced, while
  // the source is a plain pointer. As in copySpeakerProperties, the target comes first.
  virtual bool copyArrangement(VstSpeakerArrangement** holder,
                               VstSpeakerArrangement* from) noexcept;
};
