#include "bridge/dmx_bridge_live.h"

DmxBridgeLive::DmxBridgeLive(audioMasterCallback hostCallback) noexcept : DmxBridge(hostCallback) {
  setUniqueID(kUniqueId);
  claim.holdOrTake(this);
}

DmxBridgeLive::~DmxBridgeLive() { claim.release(this); }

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

void DmxBridgeLive::publishEveryChannel() noexcept {
  if (!claim.holdOrTake(this)) return;
  refreshEveryEntry();
  publishFrame();
}
