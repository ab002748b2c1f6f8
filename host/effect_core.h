#pragma once

#include <memory>

#include "host/aeffect.h"
#include "host/effect_editor.h"
#include "host/effect_flags.h"
#include "host/entry_functions.h"
#include "host/opcodes.h"
#include "host/vst_types.h"

// Base class of every plug-in instance. It owns the effect record the host holds, fills it on
// construction and declares the operations through which the entry functions and the opcode
// dispatch reach the plug-in, each with an inert default. A plug-in class changes behaviour only
// by overriding operations; calls between operations are virtual, so the override always runs.
//
// Threads: every operation runs on whichever host thread makes the call that reaches it. The
// class takes no locks; members other than those a derived class makes atomic are plain fields.
// Nothing here throws: every operation is noexcept, and so must be every override.
class EffectCore {
 public:
  EffectCore(audioMasterCallback hostCallback, VstInt32 numPrograms, VstInt32 numParams) noexcept;
  EffectCore(const EffectCore&) = delete;
  EffectCore& operator=(const EffectCore&) = delete;

  // The operations, in their fixed declaration order.
  virtual ~EffectCore();
  virtual void setParameter(VstInt32 index, float value) noexcept;
  virtual float getParameter(VstInt32 index) noexcept;
  virtual void setParameterAutomated(VstInt32 index, float value) noexcept;
  virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames) noexcept = 0;
  virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) noexcept;
  virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                               float opt) noexcept;
  virtual void open() noexcept;
  virtual void close() noexcept;
  virtual VstInt32 getProgram() noexcept;
  virtual void setProgram(VstInt32 program) noexcept;
  virtual void setProgramName(char* name) noexcept;
  virtual void getProgramName(char* name) noexcept;
  virtual void getParamLabel(VstInt32 index, char* label) noexcept;
  virtual void getParamDisplay(VstInt32 index, char* text) noexcept;
  virtual void getParamName(VstInt32 index, char* text) noexcept;
  virtual float getVu() noexcept;
  virtual VstInt32 getChunk(void** data, bool isPreset) noexcept;
  virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) noexcept;
  virtual void setSampleRate(float rate) noexcept;
  virtual void setBlockSize(VstInt32 size) noexcept;
  virtual void suspend() noexcept;
  virtual void resume() noexcept;
  virtual void setUniqueID(VstInt32 id) noexcept;
  virtual void setNumInputs(VstInt32 count) noexcept;
  virtual void setNumOutputs(VstInt32 count) noexcept;
  virtual void setHasVu(bool state) noexcept;
  virtual void setHasClip(bool state) noexcept;
  virtual void setCanMono(bool state) noexcept;
  virtual void setCanReplacing(bool state) noexcept;
  virtual void setProgramsAreChunks(bool state) noexcept;
  virtual void setRealtimeQualities(VstInt32 count) noexcept;
  virtual void setOfflineQualities(VstInt32 count) noexcept;
  virtual void setInitialDelay(VstInt32 delay) noexcept;
  virtual float getSampleRate() noexcept;
  virtual VstInt32 getBlockSize() noexcept;
  virtual VstInt32 hostVersion() noexcept;
  virtual VstInt32 hostCurrentId() noexcept;
  virtual void hostIdle() noexcept;
  virtual bool isInputConnected(VstInt32 input) noexcept;
  virtual bool isOutputConnected(VstInt32 output) noexcept;
  virtual void formatDecibels(float value, char* text) noexcept;
  virtual void formatHertz(float samples, char* text) noexcept;
  virtual void formatMilliseconds(float samples, char* text) noexcept;
  virtual void formatFloat(float value, char* text) noexcept;
  virtual void formatInteger(VstInt32 value, char* text) noexcept;

  // The record the host holds; its address is what the plug-in entry hands out.
  AEffect* record() noexcept { return &effect; }

  // The instance a record belongs to.
  static EffectCore* fromRecord(AEffect* record) noexcept {
    return static_cast<EffectCore*>(record->object);
  }

 protected:
  // Sets or clears one bit of the record's flags, leaving the others as they are.
  void changeFlag(VstInt32 flag, bool state) noexcept;

  // Calls the host callback with this instance's record and answers what the host answers.
  // Without a callback nothing is called and the answer is 0 (defined with the host requests).
  VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0F) noexcept;

  float sampleRate = 44100.0F;
  std::unique_ptr<EffectEditor> editor;
  audioMasterCallback hostCallback;
  VstInt32 numPrograms;
  VstInt32 numParams;
  VstInt32 currentProgram = 0;
  VstInt32 blockSize = 1024;
  AEffect effect;
};
