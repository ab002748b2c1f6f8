#include "bridge/dmx_bridge.h"

#include "bridge/process_frame.h"
#include "host/text_buffer.h"

DmxBridge::DmxBridge(audioMasterCallback hostCallback) noexcept
    : DmxBridge(hostCallback, processFrameView()) {}

DmxBridge::DmxBridge(audioMasterCallback hostCallback, SharedFrameView view) noexcept
    : EffectCoreExt(hostCallback, kNumPrograms, static_cast<VstInt32>(kChannelCount)),
      frameView(view) {
  setNumInputs(kNumInputs);
  setNumOutputs(kNumOutputs);
  setUniqueID(kUniqueId);
  setCanMono(true);
  setCanReplacing(true);
  copyText(programName, kDefaultProgramName, sizeof programName);
}

// The shared block is not released here: the process's one view of it outlives every instance,
// and the block keeps the last frame.
DmxBridge::~DmxBridge() = default;

void DmxBridge::setParameter(VstInt32 index, float value) noexcept {
  if (index < 0 || static_cast<std::size_t>(index) >= kChannelCount) return;
  levels[static_cast<std::size_t>(index)].store(value, std::memory_order_relaxed);
}

float DmxBridge::getParameter(VstInt32 index) noexcept {
  if (index < 0 || static_cast<std::size_t>(index) >= kChannelCount) return 0.0F;
  return levels[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
}

// The plug-in makes no sound: neither audio callback reads an input or writes an output.
void DmxBridge::process(float** /*inputs*/, float** /*outputs*/,
                        VstInt32 /*sampleFrames*/) noexcept {}

void DmxBridge::setProgramName(char* name) noexcept {
  // A name longer than the field keeps its first 31 characters.
  copyText(programName, name, sizeof programName);
}

void DmxBridge::getProgramName(char* name) noexcept {
  copyText(name, programName, sizeof programName);
}

void DmxBridge::getParamLabel(VstInt32 /*index*/, char* label) noexcept {
  writeEmptyText(label);
}

void DmxBridge::getParamDisplay(VstInt32 /*index*/, char* text) noexcept {
  writeEmptyText(text);
}

void DmxBridge::getParamName(VstInt32 /*index*/, char* text) noexcept { writeEmptyText(text); }

void DmxBridge::publishFrame() noexcept { frameImage.publishTo(frameView); }
