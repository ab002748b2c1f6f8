/*
 * Turns SIGINT and SIGTERM into a flag that the handler sets and interruptionCaught reads; nothing
 * clears it.
 */
#include "tools/common/interruption.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void onInterruption(int /*signal*/) { caught = 1; }

}  // namespace

void catchInterruptions() noexcept {
  (void)std::signal(SIGINT, onInterruption);
  (void)std::signal(SIGTERM, onInterruption);
}

bool interruptionCaught() noexcept { return caught != 0; }
