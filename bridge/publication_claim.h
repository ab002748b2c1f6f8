#pragma once

#include <atomic>

#include "bridge/universe_blocks.h"

// Which one of several instances in a process publishes from its audio callbacks into one block.
// Two instances that both did would take turns at every audio block, each with its own image,
// and the lights would flicker between them; so one holds the claim and the others leave the
// block alone.
//
// The claim is one atomic pointer: taking, keeping and giving it up never locks, waits,
// allocates or calls the system, so an audio callback may ask for it at every block. A holder is
// known only by its address and is never dereferenced.
class PublicationClaim {
 public:
  constexpr PublicationClaim() noexcept = default;
  PublicationClaim(const PublicationClaim&) = delete;
  PublicationClaim& operator=(const PublicationClaim&) = delete;

  // True when instance holds the claim, taking it first when nobody holds it.
  bool holdOrTake(const void* instance) noexcept;

  // Gives the claim up when instance holds it; another instance's claim stays as it is.
  void release(const void* instance) noexcept;

  [[nodiscard]] const void* holder() const noexcept;

 private:
  std::atomic<const void*> held{nullptr};

  static_assert(std::atomic<const void*>::is_always_lock_free,
                "the claim is asked for on the audio path, where nothing may lock");
};

// The process's claim of universe's block (universe 1 to kUniverseCount), shared by every live
// instance the library makes. The claims are initialised before any code runs and never
// destroyed, so they need no guard on first use.
PublicationClaim& processPublicationClaim(unsigned universe) noexcept;
