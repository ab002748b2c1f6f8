#include "bridge/dmx_bridge_live.h"

#include "bridge/process_frame.h"

DmxBridgeLive::DmxBridgeLive(audioMasterCallback hostCallback) noexcept
    : DmxBridgeLive(hostCallback, processFrameView(), processPublicationClaim()) {}

DmxBridgeLive::DmxBridgeLive(audioMasterCallback hostCallback, SharedFrameView view,
                             PublicationClaim& claim) noexcept
    : DmxBridge(hostCallback, view), claim(claim) {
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
