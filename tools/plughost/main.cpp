#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "tools/plughost/commands.h"

// plughost: a command-line VST 2 host. Everything but the process boundary lives in the
// plughost_core library, where tests reach it.
int main(int argc, char** argv) {
  try {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const CommandOutcome outcome = runPlughost(args);
    // Nothing useful is left to do when the terminal cannot take the output.
    static_cast<void>(std::fputs(outcome.output.c_str(), stdout));
    static_cast<void>(std::fflush(stdout));
    if (!outcome.error.empty()) {
      static_cast<void>(std::fprintf(stderr, "plughost: %s\n", outcome.error.c_str()));
    }
    return outcome.exitCode;
  } catch (const std::exception& fault) {
    static_cast<void>(std::fprintf(stderr, "plughost: %s\n", fault.what()));
    return kExitFailure;
  }
}
