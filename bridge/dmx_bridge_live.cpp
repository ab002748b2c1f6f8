#include "bridge/dmx_bridge_live.h"

#include "bridge/channel_index.h"
#include "host/text_buffer.h"

DmxBridgeLive::DmxBridgeLive(audioMasterCallback hostCallback) noexcept
    : DmxBridge(hostCallback, processBlock(), kParameterCount) {
  setUniqueID(kUniqueId);
  universes.enter(kFirstUniverse);
  processPublicationClaim(kFirstUniverse).holdOrTake(this);
}

DmxBridgeLive::~DmxBridgeLive() {
  universes.leave(universe());
  processPublicationClaim(claimedOn).release(this);
}

void DmxBridgeLive::setParameter(VstInt32 index, float value) noexcept {
  if (index == kUniverseIndex) {
    chooseUniverse(value);
    return;
  }
  DmxBridge::setParameter(index, value);
}

float DmxBridgeLive::getParameter(VstInt32 index) noexcept {
  if (index == kUniverseIndex) return universeValue.load(std::memory_order_relaxed);
  return DmxBridge::getParameter(index);
}

void DmxBridgeLive::getParamLabel(VstInt32 index, char* label) noexcept {
  if (index == kUniverseIndex) {
    writeEmptyText(label);
    return;
  }
  DmxBridge::getParamLabel(index, label);
}

// The universe's number only: showing it publishes nothing, as it is no channel.
void DmxBridgeLive::getParamDisplay(VstInt32 index, char* text) noexcept {
  if (index == kUniverseIndex) {
    writeUniverseDisplay(universe(), text);
    return;
  }
  if (!isChannelIndex(index)) return;
  showAndPublish(static_cast<std::size_t>(index), text, universes.block(universe()));
}

void DmxBridgeLive::getParamName(VstInt32 index, char* text) noexcept {
  if (index == kUniverseIndex) {
    writeUniverseName(text);
    return;
  }
  DmxBridge::getParamName(index, text);
}

bool DmxBridgeLive::canBeAutomated(VstInt32 index) noexcept {
  return index != kUniverseIndex && DmxBridge::canBeAutomated(index);
}

// Both callbacks are kept out of line. The entry functions serve every plug-in class, and where
// one program holds both plug-ins (the tests, the benchmarks), a body the optimiser could inline
// there would be guessed at, and tested for, on every audio call of the bridge too.
[[gnu::noinline]] void DmxBridgeLive::process(float** inputs, float** outputs,
                                              VstInt32 sampleFrames) noexcept {
  DmxBridge::process(inputs, outputs, sampleFrames);
  publishEveryChannel();
}

[[gnu::noinline]] void DmxBridgeLive::processReplacing(float** inputs, float** outputs,
                                                       VstInt32 sampleFrames) noexcept {
  DmxBridge::processReplacing(inputs, outputs, sampleFrames);
  publishEveryChannel();
}

unsigned DmxBridgeLive::universe() const noexcept {
  return universeOf(universeValue.load(std::memory_order_relaxed));
}

// The value is exchanged, not stored, so that moves made at the same time on several threads
// form one chain from universe to universe and the counts of instances follow it. Leaving a
// universe gives up its claim at once, so another instance there takes over at its next audio
// callback; only the audio path takes a claim.
void DmxBridgeLive::chooseUniverse(float value) noexcept {
  const unsigned from = universeOf(universeValue.exchange(value, std::memory_order_relaxed));
  const unsigned to = universeOf(value);
  if (from == to) return;
  universes.enter(to);
  universes.leave(from);
  processPublicationClaim(from).release(this);
}

// A move made on another thread while this runs may let it take the old universe's claim once
// more and publish there one last time; the next callback sees the move and gives that claim up.
void DmxBridgeLive::publishEveryChannel() noexcept {
  const unsigned now = universe();
  if (now != claimedOn) {
    processPublicationClaim(claimedOn).release(this);
    claimedOn = now;
  }
  if (!processPublicationClaim(now).holdOrTake(this)) return;
  refreshEveryEntry();
  publishFrameTo(universes.block(now));
}
