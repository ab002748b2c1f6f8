/*
 * Runs the tick on a thread that waits on a condition variable between calls, so a stop ends the
 * wait early.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "bridge/watch_thread.h"

struct WatchThread {
  WatchThread(WatchTick tick, void* context, std::chrono::milliseconds period) noexcept
      : tick(tick), context(context), period(period) {}

  WatchTick tick;
  void* context;
  std::chrono::milliseconds period;
  std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;
  std::thread thread;

  void run() noexcept {
    std::unique_lock<std::mutex> held(lock);
    // True only once stopping is set, even if that happened before the wait began; a plain timeout
    // gives false and leads to a tick.
    while (!wake.wait_for(held, period, [this] { return stopping; })) {
      // Unlocked so that a slow tick does not hold up setting the flag.
      held.unlock();
      tick(context);
      held.lock();
    }
  }
};

WatchThread* startWatchThread(WatchTick tick, void* context, std::uint32_t periodMs) noexcept {
  auto* watch = new (std::nothrow) WatchThread(tick, context, std::chrono::milliseconds(periodMs));
  if (watch == nullptr) return nullptr;
  try {
    watch->thread = std::thread([watch] { watch->run(); });
  } catch (...) {
    // No thread to be had: the display path still looks on its own schedule.
    delete watch;
    return nullptr;
  }
  return watch;
}

void stopWatchThread(WatchThread* watch) noexcept {
  if (watch == nullptr) return;
  {
    const std::lock_guard<std::mutex> held(watch->lock);
    watch->stopping = true;
  }
  watch->wake.notify_one();
  // A tick under way finishes first; run uses watch until then, so the delete must come after.
  watch->thread.join();
  delete watch;
}
