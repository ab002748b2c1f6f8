#include <windows.h>

#include <new>

#include "bridge/watch_thread.h"

struct WatchThread {
  WatchTick tick;
  void* context;
  DWORD periodMs;
  HMODULE library;
  HANDLE wake;
  HANDLE thread;
};

namespace {

DWORD WINAPI runWatch(void* parameter) {
  auto* watch = static_cast<WatchThread*>(parameter);
  while (WaitForSingleObject(watch->wake, watch->periodMs) == WAIT_TIMEOUT) {
    watch->tick(watch->context);
  }
  // Lets go of the library and ends the thread in one call, which returns into no code of the
  // library's: this may be the last reference, and the library may go at once.
  FreeLibraryAndExitThread(watch->library, 0);
}

}  // namespace

WatchThread* startWatchThread(WatchTick tick, void* context, std::uint32_t periodMs) noexcept {
  auto* watch = new (std::nothrow) WatchThread{tick, context, periodMs, nullptr, nullptr, nullptr};
  if (watch == nullptr) return nullptr;
  // A reference to the library that holds this code, for the thread to hold while it runs.
  const bool referenced =
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                         reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&runWatch)),
                         &watch->library) != FALSE;
  watch->wake = referenced ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
  watch->thread =
      watch->wake != nullptr ? CreateThread(nullptr, 0, &runWatch, watch, 0, nullptr) : nullptr;
  if (watch->thread != nullptr) return watch;
  if (watch->wake != nullptr) CloseHandle(watch->wake);
  if (referenced) FreeLibrary(watch->library);
  delete watch;
  return nullptr;
}

void stopWatchThread(WatchThread* watch) noexcept {
  if (watch == nullptr) return;
  SetEvent(watch->wake);
  // At process exit the thread has ended already, and this returns at once.
  WaitForSingleObject(watch->thread, INFINITE);
  CloseHandle(watch->thread);
  CloseHandle(watch->wake);
  delete watch;
}
