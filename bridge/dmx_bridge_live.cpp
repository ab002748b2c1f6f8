#include "bridge/dmx_bridge_live.h"

DmxBridgeLive::DmxBridgeLive(audioMasterCallback hostCallback) noexcept : DmxBridge(hostCallback) {
  setUniqueID(kUniqueId);
  claim.holdOrTake(this);
}

DmxBridgeLive::~DmxBridgeLive() { claim.release(this); }

void DmxBridgeLive::process(float** inputs, float** outputs, VstInt32 sampleFrames) noexcept {
  DmxBridge::process(inputs, outputs, sampleFrames);
  publishEveryChannel();
}

void DmxBridgeLive::processReplacing(float** inputs, float** outputs,
                                     VstInt32 sampleFrames) noexcept {
  DmxBridge::processReplacing(inputs, outputs, sampleFrames);
  publishEveryChannel();
}

void DmxBridgeLive::publishEveryChannel() noexcept {
  if (!claim.holdOrTake(this)) return;
  refreshEveryEntry();
  publishFrame();
}
