// dmxout: sends the DMX frame the plug-in publishes to olad, the Open Lighting Architecture
// daemon, which drives Art-Net, sACN and USB DMX interfaces.
//
//   dmxout [--universe N] [--rate HZ] [--priority P] [--wide CH[,CH...]] [--blackout-on-exit]
//
// Runs until SIGINT or SIGTERM and then exits with 0; exits with 1 when the shared block cannot
// be used and with 2 for wrong options, after one line on stderr.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dmxout/ola_sender.h"
#include "tools/dmxout/stream_loop.h"

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void onStopSignal(int /*signal*/) { stopRequested.store(true); }

// Without SA_RESTART, so that a sleeping loop wakes up at once.
void installSignalHandlers() {
  struct sigaction stop {};
  stop.sa_handler = onStopSignal;
  sigemptyset(&stop.sa_mask);
  (void)sigaction(SIGINT, &stop, nullptr);
  (void)sigaction(SIGTERM, &stop, nullptr);
  // A write to a connection that olad has closed must fail as an answer, not end the program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  (void)sigaction(SIGPIPE, &ignore, nullptr);
}

// One line on stderr, led by the program's name. Nothing is left to do if stderr fails.
void complain(const std::string& line) { (void)std::fprintf(stderr, "dmxout: %s\n", line.c_str()); }

class StderrStatus final : public StatusOutput {
 public:
  void say(const std::string& line) override { complain(line); }
};

int run(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const ParsedOptions parsed = parseOptions(args);
  if (parsed.help) return std::fputs(kUsage, stdout) < 0 ? 1 : 0;
  if (!parsed.options) {
    complain(parsed.error + " (see dmxout --help)");
    return 2;
  }
  installSignalHandlers();
  SharedBlockSource source(kFrameMappingName);
  OlaSender sender;
  SteadyClock clock;
  StderrStatus status;
  return streamFrames(*parsed.options, {source, sender, clock, status, stopRequested});
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& fault) {
    complain(fault.what());
    return 1;
  }
}
