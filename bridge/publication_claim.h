#pragma once

#include <atomic>

// Which one of several instances in a process publishes from its audio callbacks. Two instances
// that both did would take turns at every audio block, each with its own image, and the lights
// would flicker between them; so one holds the claim and the others leave the block alone.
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

// The one claim of the process, shared by every live instance the library makes. It is
// initialised before any code runs and never destroyed, so it needs no guard on first use.
PublicationClaim& processPublicationClaim() noexcept;
