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
    : EffectCoreExt(hostCallback, kNumPrograms, static_cast<VstInt32>(kChannelCount)),
      frameBlock(block) {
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

// Shows the channel's DMX value and publishes it: the text first, then the channel's entry in
// the frame image, then the whole image into the shared block. Once a second the block is looked
// at first, so a block another program removed, replaced or shrank is found again.
void DmxBridge::getParamDisplay(VstInt32 index, char* text) noexcept {
  if (!isChannelIndex(index)) return;
  const auto channel = static_cast<std::size_t>(index);
  const float level = levels[channel].load(std::memory_order_relaxed);
  // The product of two float32 values is exact in double, so the text cuts the true product.
  writeDmxValue(static_cast<double>(level) * static_cast<double>(kLevelScale), text);
  // A float32 product is the exact product rounded once to the nearest float32.
  frameImage.setChannel(channel, level * kLevelScale);
  frameBlock.lookAgainIfDue();
  publishFrame();
}

void DmxBridge::getParamName(VstInt32 index, char* text) noexcept { writeChannelName(index, text); }

void DmxBridge::writeDmxValue(double product, char* text) noexcept {
  if (std::isnan(product)) {
    copyText(text, kNotANumberText, sizeof kNotANumberText);
    return;
  }
  formatInteger(truncateToInt32(product), text);
}

void DmxBridge::refreshEveryEntry() noexcept { frameImage.setEveryChannel(levels, kLevelScale); }

void DmxBridge::publishFrame() noexcept { frameImage.publishTo(frameBlock.view()); }
