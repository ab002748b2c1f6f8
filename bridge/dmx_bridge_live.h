#pragma once

#include "bridge/block_watcher.h"
#include "bridge/dmx_bridge.h"
#include "bridge/publication_claim.h"

// The plug-in for shows that run from the timeline: DmxBridge, which publishes a channel only
// when the host asks for its display text, plus a publication of every channel at the end of
// each audio callback, so the lights follow playback with no parameter view on screen and in
// headless renders alike.
//
// Only one live instance of a process publishes from its audio callbacks: the first one made,
// and once it has closed, whichever live instance runs its audio callback next (see
// PublicationClaim). The others, and every instance on display requests, publish as DmxBridge
// does. The audio path takes no lock, makes no system call, allocates nothing and never waits.
//
// Audio callbacks never look for the block themselves, and a host that only plays asks for no
// display text, so while a live instance exists the process's watcher thread makes the looks a
// display request would make: a block removed, replaced or shrunk by another program is found
// again within about a second all the same.
class DmxBridgeLive final : public DmxBridge {
 public:
  static constexpr VstInt32 kUniqueId = 0x52554B4C;  // 'RUKL'

  // An instance that publishes into the process's view of the shared block and asks the
  // process's claim for the audio-path publication, taking it when nobody holds it.
  explicit DmxBridgeLive(audioMasterCallback hostCallback) noexcept;
  // Gives the claim up when this instance holds it.
  ~DmxBridgeLive() override;

  // Both leave the audio buffers as DmxBridge does, then publish every channel when this
  // instance holds the claim.
  void process(float** inputs, float** outputs, VstInt32 sampleFrames) noexcept override;
  void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) noexcept override;

 private:
  void publishEveryChannel() noexcept;

  PublicationClaim& claim = processPublicationClaim();
  KeepBlockFound keepBlockFound;
};
