#include <csignal>

#include "tools/dmxout/stop_request.h"

namespace {

std::atomic<bool>* stopFlag = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void onStopSignal(int /*signal*/) { stopFlag->store(true); }

}  // namespace

// Without SA_RESTART, so that a sleeping loop wakes up at once.
void installStopHandlers(std::atomic<bool>& stop) noexcept {
  stopFlag = &stop;
  struct sigaction request {};
  request.sa_handler = onStopSignal;
  sigemptyset(&request.sa_mask);
  (void)sigaction(SIGINT, &request, nullptr);
  (void)sigaction(SIGTERM, &request, nullptr);
  // A write to a connection that olad has closed must fail as an answer, not end the program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  (void)sigaction(SIGPIPE, &ignore, nullptr);
}

void runFinished() noexcept {}
