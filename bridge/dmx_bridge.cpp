#include "bridge/dmx_bridge.h"

#include <cmath>

#include "bridge/channel_index.h"
#include "bridge/channel_texts.h"
#include "bridge/process_frame.h"
#include "host/int_conversion.h"
#include "host/text_buffer.h"

namespace {

constexpr const char kNotANumberText[] = "NaN";

}  // namespace

DmxBridge::DmxBridge(audioMasterCallback hostCallback) noexcept
    : DmxBridge(hostCallback, processBlock()) {}

DmxBridge::DmxBridge(audioMasterCallback hostCallback, BlockFollower& block) noexcept
    : DmxBridge(hostCallback, block, static_cast<VstInt32>(kChannelCount)) {}

DmxBridge::DmxBridge(audioMasterCallback hostCallback, BlockFollower& block,
                     VstInt32 numParams) noexcept
    : EffectCoreExt(hostCallback, kNumPrograms, numParams), frameBlock(block) {
  // Creates or opens the block when the process has none yet, or none since it was lost.
  frameBlock.lookIfWithout();
  setNumInputs(kNumInputs);
  setNumOutputs(kNumOutputs);
  setUniqueID(kUniqueId);
  setCanMono(true);
  setCanReplacing(true);
  copyText(programName, kDefaultProgramName, sizeof programName);
}

// The shared block is not released here: the process's follower of it outlives every instance,
// and the block keeps the last frame.
DmxBridge::~DmxBridge() = default;

void DmxBridge::setParameter(VstInt32 index, float value) noexcept {
  if (!isChannelIndex(index)) return;
  levels[static_cast<std::size_t>(index)].store(value, std::memory_order_relaxed);
}

float DmxBridge::getParameter(VstInt32 index) noexcept {
  if (!isChannelIndex(index)) return 0.0F;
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

// Every parameter carries the same label, whatever the index.
void DmxBridge::getParamLabel(VstInt32 /*index*/, char* label) noexcept {
  writeChannelLabel(label);
}

void DmxBridge::getParamDisplay(VstInt32 index, char* text) noexcept {
  if (!isChannelIndex(index)) return;
  showAndPublish(static_cast<std::size_t>(index), text, frameBlock);
}

void DmxBridge::getParamName(VstInt32 index, char* text) noexcept { writeChannelName(index, text); }

void DmxBridge::writeDmxValue(double product, char* text) noexcept {
  if (std::isnan(product)) {
    copyText(text, kNotANumberText, sizeof kNotANumberText);
    return;
  }
  formatInteger(truncateToInt32(product), text);
}

// Shows the channel's DMX value and publishes it: the text first, then the channel's entry in
// the frame image, then the whole image into the shared block. Once a second the block is looked
// at first, so a block another program removed, replaced or shrank is found again.
void DmxBridge::showAndPublish(std::size_t channel, char* text, BlockFollower& block) noexcept {
  const float level = levels[channel].load(std::memory_order_relaxed);
  // The product of two float32 values is exact in double, so the text cuts the true product.
  writeDmxValue(static_cast<double>(level) * static_cast<double>(kLevelScale), text);
  // A float32 product is the exact product rounded once to the nearest float32.
  frameImage.setChannel(channel, level * kLevelScale);
  block.lookAgainIfDue();
  publishFrameTo(block);
}

void DmxBridge::refreshEveryEntry() noexcept { frameImage.setEveryChannel(levels, kLevelScale); }

void DmxBridge::publishFrameTo(const BlockFollower& block) noexcept {
  frameImage.publishTo(block.view());
}
