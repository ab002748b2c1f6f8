#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

// What a tool makes of its command line when CLI11 has read it.
struct CommandLineOutcome {
  bool proceed = false;  // the command line was good and asked for more than help
  int exitCode = 0;      // when not proceeding: 0 after --help, kCommandLineExitCode for errors
  std::string output;    // the help text, for stdout
  std::string error;     // one line, led by the program's name, for stderr
  std::string reason;    // what error says is wrong, alone, for a tool that words its own line
};

// The exit code of every tool for a wrong command line.
inline constexpr int kCommandLineExitCode = 2;

// Parses args (without the program's name) with app. --help of the app or of a sub-command
// gives that one's help text, a version flag the version; a wrong command line gives one line,
// "NAME: reason (try NAME
// --help)", where NAME is the app's name.
CommandLineOutcome parseCommandLine(CLI::App& app, const std::vector<std::string_view>& args);

// The line for a mistake found after CLI11 has read the command line.
CommandLineOutcome commandLineError(const CLI::App& app, const std::string& reason);
