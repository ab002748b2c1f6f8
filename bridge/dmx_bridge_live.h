#pragma once

#include <atomic>

#include "bridge/block_watcher.h"
#include "bridge/dmx_bridge.h"
#include "bridge/process_frame.h"
#include "bridge/publication_claim.h"
#include "bridge/universe_followers.h"
#include "bridge/universe_parameter.h"

// The plug-in for shows that run from the timeline: DmxBridge, which publishes a channel only
// when the host asks for its display text, plus a publication of every channel at the end of
// each audio callback, so the lights follow playback with no parameter view on screen and in
// headless renders alike.
//
// A 513th parameter, Universe (universe_parameter.h), chooses the universe whose block the
// instance publishes into, from its audio callbacks and on display requests alike; the default
// is universe 1, the block of the view-driven plug-in. A new choice takes effect at the next
// publication, which puts the whole image into the new universe's block; the old block keeps
// the last frame it got.
//
// On each universe only one live instance of a process publishes from its audio callbacks (see
// PublicationClaim): on universe 1 the first one made; on every universe, once the holder has
// closed or moved to another universe, whichever live instance there runs its audio callback
// next. The others, and every instance on display requests, publish as DmxBridge does. The audio
// path takes no lock, makes no system call, allocates nothing and never waits.
//
// Audio callbacks never look for a block themselves, and a host that only plays asks for no
// display text, so while a live instance exists the process's watcher thread makes the looks a
// display request would make, on every universe an instance sits on: a block removed, replaced
// or shrunk by another program is found again within about a second all the same, and the block
// of a universe an instance has just moved to is mapped by that thread (the first frames there
// may come up to a second late).
//
// Threads: setParameter may choose a universe on any host thread, the audio thread included, at
// the same time as the audio callbacks run. The audio callbacks of one instance never run at the
// same time as each other (no host runs one instance's audio twice at once).
class DmxBridgeLive final : public DmxBridge {
 public:
  static constexpr VstInt32 kUniqueId = 0x52554B4C;  // 'RUKL'
  static constexpr VstInt32 kParameterCount = kUniverseIndex + 1;

  // An instance on universe 1 that asks that universe's claim for the audio-path publication,
  // taking it when nobody holds it.
  explicit DmxBridgeLive(audioMasterCallback hostCallback) noexcept;
  // Gives up the claim this instance holds, if any.
  ~DmxBridgeLive() override;

  // Index kUniverseIndex is the universe; the channels are DmxBridge's.
  void setParameter(VstInt32 index, float value) noexcept override;
  float getParameter(VstInt32 index) noexcept override;
  void getParamLabel(VstInt32 index, char* label) noexcept override;
  void getParamDisplay(VstInt32 index, char* text) noexcept override;
  void getParamName(VstInt32 index, char* text) noexcept override;
  bool canBeAutomated(VstInt32 index) noexcept override;

  // Both leave the audio buffers as DmxBridge does, then publish every channel into the block of
  // the instance's universe when this instance holds that universe's claim.
  void process(float** inputs, float** outputs, VstInt32 sampleFrames) noexcept override;
  void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) noexcept override;

 private:
  [[nodiscard]] unsigned universe() const noexcept;
  void chooseUniverse(float value) noexcept;
  void publishEveryChannel() noexcept;

  UniverseFollowers& universes = processUniverses();
  KeepBlockFound keepBlockFound;
  // The Universe parameter's value as the host last set it.
  std::atomic<float> universeValue{0.0F};
  // The universe whose claim the audio path last asked for, and so the only one whose claim
  // this instance may hold. Only the audio callbacks change it, and the construction.
  unsigned claimedOn = kFirstUniverse;
};
