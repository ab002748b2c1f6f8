#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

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

// Gives app the flag --version, which answers "NAME VERSION": the app's name and the version of
// the project's tools.
void addVersionFlag(CLI::App& app);

// Parses args (without the program's name) with app. --help of the app or of a sub-command
// gives that one's help text, a version flag the version; a wrong command line gives one line,
// "NAME: reason (try NAME --help)", where NAME is the app's name.
CommandLineOutcome parseCommandLine(CLI::App& app, const std::vector<std::string_view>& args);

// What error, thrown while app read a command line, says is wrong. Arguments nobody expected are
// listed in the order given, and for an option app does not know it adds the one meant where one
// of app's options (or of the sub-command being read) is close to it: "...: --bar 1-4; did you
// mean --bars?".
std::string describeParseError(const CLI::App& app, const CLI::ParseError& error);

// The line for a mistake found after CLI11 has read the command line.
CommandLineOutcome commandLineError(const CLI::App& app, const std::string& reason);
