#include "tools/common/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>

CommandLineOutcome parseCommandLine(CLI::App& app, const std::vector<std::string_view>& args) {
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return {false, 0, app.help(), {}, {}};
  } catch (const CLI::CallForVersion& version) {
    return {false, 0, std::string(version.what()) + "\n", {}, {}};
  } catch (const CLI::ParseError& error) {
    return commandLineError(app, error.what());
  }
  return {true, 0, {}, {}, {}};
}

CommandLineOutcome commandLineError(const CLI::App& app, const std::string& reason) {
  std::string line = reason;
  std::replace(line.begin(), line.end(), '\n', ' ');
  const std::string& name = app.get_name();
  return {false, kCommandLineExitCode, {}, name + ": " + line + " (try " + name + " --help)", line};
}
