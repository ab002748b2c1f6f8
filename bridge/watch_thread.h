#pragma once

#include <cstdint>

// A thread of the library's own that calls tick(context) every periodMs until it is stopped.
// Implemented once per platform, so that the thread is safe at library unload: on POSIX the
// library's unload stops and joins it (see BlockWatcher); on Windows the thread holds a reference
// to the library and lets go of it only as it ends, so the library cannot be unloaded under it.
struct WatchThread;

using WatchTick = void (*)(void* context) noexcept;

// A running thread, or null when none could be made.
WatchThread* startWatchThread(WatchTick tick, void* context, std::uint32_t periodMs) noexcept;

// Wakes the thread, waits until it has ended and frees it. Not to be called on the thread itself.
void stopWatchThread(WatchThread* watch) noexcept;
