#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "bridge/universe_followers.h"
#include "bridge/watch_thread.h"

// Keeps the blocks of the universes live instances sit on found when no display request comes:
// while anyone holds it, a thread of its own makes each such follower's look whenever one is
// due, exactly as a display request would. So an instance that publishes only from its audio
// callbacks (which must never look themselves) still reaches the block another program put in
// place of the old one within about a second, and the block of a universe it has just moved to
// is mapped (and made, when there is none) without its audio path calling the system.
//
// The first hold starts the thread and the last release stops and joins it. hold and release
// take a lock, and the last release waits for the thread to end (a look at most); neither is
// for the audio thread, but both are fine in an instance's construction and in effClose. A
// watcher still running when it is destroyed (the library unloaded with instances never
// closed) stops its thread first.
class BlockWatcher {
 public:
  // How often the thread asks whether a look is due; a look itself comes once a second.
  static constexpr std::uint32_t kTickMs = 100;

  explicit BlockWatcher(UniverseFollowers& universes) noexcept : universes(universes) {}
  ~BlockWatcher();
  BlockWatcher(const BlockWatcher&) = delete;
  BlockWatcher& operator=(const BlockWatcher&) = delete;

  void hold() noexcept;
  void release() noexcept;
  [[nodiscard]] bool running() const noexcept;

 private:
  static void tick(void* universes) noexcept;

  UniverseFollowers& universes;
  mutable std::mutex lock;
  std::size_t holders = 0;
  WatchThread* thread = nullptr;
};

// The watcher of the process's universes (processUniverses()).
BlockWatcher& processBlockWatcher() noexcept;

// A hold on the process's watcher for as long as it lives: an instance that publishes from its
// audio callbacks keeps one as a member.
class KeepBlockFound {
 public:
  KeepBlockFound() noexcept { processBlockWatcher().hold(); }
  ~KeepBlockFound() { processBlockWatcher().release(); }
  KeepBlockFound(const KeepBlockFound&) = delete;
  KeepBlockFound& operator=(const KeepBlockFound&) = delete;
};
