#include <csignal>

#include "tools/common/interruption.h"

namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void onInterruption(int /*signal*/) { caught = 1; }

}  // namespace

// The C runtime runs the handler on a thread that the console starts for the event, beside the
// program's own; Windows restarts no system call for it.
void catchInterruptions() noexcept {
  (void)std::signal(SIGINT, onInterruption);
  (void)std::signal(SIGTERM, onInterruption);
}

bool interruptionCaught() noexcept { return caught != 0; }
