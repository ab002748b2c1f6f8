/*
 * Counts holds under a lock and runs one watch thread while the count is above zero.
 */
#include "bridge/block_watcher.h"

#include "bridge/process_frame.h"

BlockWatcher::~BlockWatcher() {
  const std::lock_guard<std::mutex> held(lock);
  stopWatchThread(thread);
  thread = nullptr;
}

void BlockWatcher::hold() noexcept {
  const std::lock_guard<std::mutex> held(lock);
  if (holders++ == 0) thread = startWatchThread(&tick, &universes, kTickMs);
}

void BlockWatcher::release() noexcept {
  const std::lock_guard<std::mutex> held(lock);
  // A release without a matching hold is ignored, which keeps the unsigned count from wrapping.
  if (holders == 0 || --holders != 0) return;
  stopWatchThread(thread);
  thread = nullptr;
}

bool BlockWatcher::running() const noexcept {
  const std::lock_guard<std::mutex> held(lock);
  return thread != nullptr;
}

// Runs without taking lock, so a stop that waits for the thread while holding lock cannot block on
// it.
void BlockWatcher::tick(void* universes) noexcept {
  static_cast<UniverseFollowers*>(universes)->lookWhereUsed();
}

BlockWatcher& processBlockWatcher() noexcept {
  // Made after the process's followers, so it is destroyed (and its thread stopped) first.
  static BlockWatcher watcher(processUniverses());
  return watcher;
}
