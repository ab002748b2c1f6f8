#include <csignal>

#include "tools/common/interruption.h"

namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void onInterruption(int /*signal*/) { caught = 1; }

}  // namespace

// Without SA_RESTART (which std::signal sets): a system call that waits, such as an open or a
// read, ends with EINTR when the signal comes instead of waiting on, so the tool sees it at once.
void catchInterruptions() noexcept {
  struct sigaction action {};
  action.sa_handler = onInterruption;
  sigemptyset(&action.sa_mask);
  (void)sigaction(SIGINT, &action, nullptr);
  (void)sigaction(SIGTERM, &action, nullptr);
}

bool interruptionCaught() noexcept { return caught != 0; }
