#include <windows.h>

#include "tools/dmxout/stop_request.h"

namespace {

std::atomic<bool>* stopFlag = nullptr;
HANDLE finished = nullptr;

// How long closing the console may wait for the loop's goodbye; Windows ends the process after
// about five seconds anyway.
constexpr DWORD kCloseWaitMs = 4000;

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: stopFlag->store(true); return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns: wait for the loop to finish first.
      stopFlag->store(true);
      if (finished != nullptr) (void)WaitForSingleObject(finished, kCloseWaitMs);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

void installStopHandlers(std::atomic<bool>& stop) noexcept {
  stopFlag = &stop;
  finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  (void)SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void runFinished() noexcept {
  if (finished != nullptr) (void)SetEvent(finished);
}
