#include "tools/common/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <numeric>
#include <optional>

namespace {

// The optimal string alignment distance: insertions, deletions, substitutions and swaps of two
// neighbours, the slips of a typing hand, each count one.
std::size_t typingDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  std::iota(d[0].begin(), d[0].end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitution = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + substitution});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The long option names ("--name") of app and of the sub-commands it is reading.
void collectOptionNames(const CLI::App& app, std::vector<std::string>& names) {
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  for (const CLI::App* command : app.get_subcommands()) collectOptionNames(*command, names);
}

// The option meant by word, an option nobody knows: one that word begins, or failing that the
// nearest within a slip or two (one for short words, which are near too much by chance).
std::optional<std::string> meantOption(const CLI::App& app, std::string_view word) {
  word = word.substr(0, word.find('='));
  if (!word.starts_with("--") || word.size() < 4) return std::nullopt;
  std::vector<std::string> names;
  collectOptionNames(app, names);
  std::vector<std::string> begun;
  std::copy_if(names.begin(), names.end(), std::back_inserter(begun),
               [&](const std::string& name) { return name.starts_with(word); });
  if (begun.size() == 1) return begun.front();
  const std::size_t allowed = word.size() - 2 <= 4 ? 1 : 2;
  std::optional<std::string> nearest;
  std::size_t best = allowed + 1;
  bool tied = false;
  for (const std::string& name : names) {
    const std::size_t distance = typingDistance(word, name);
    if (distance < best) {
      best = distance;
      nearest = name;
      tied = false;
    } else if (distance == best) {
      tied = true;
    }
  }
  if (tied) return std::nullopt;
  return nearest;
}

// CLI11's line for arguments nobody expected, with the arguments in the order they were given
// (CLI11 lists them last first, as it reads them), and the option meant by the first of them that
// is a slip of one.
std::string describeExtras(const CLI::App& app, const std::vector<std::string>& extras) {
  std::string reason = extras.size() > 1 ? "The following arguments were not expected:"
                                         : "The following argument was not expected:";
  for (const std::string& word : extras) reason += " " + word;
  for (const std::string& word : extras) {
    if (const auto meant = meantOption(app, word)) return reason + "; did you mean " + *meant + "?";
  }
  return reason;
}

}  // namespace

void addVersionFlag(CLI::App& app) {
  app.set_version_flag("--version", app.get_name() + " " + DMX_TOOLS_VERSION);
}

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
    return commandLineError(app, describeParseError(app, error));
  }
  return {true, 0, {}, {}, {}};
}

std::string describeParseError(const CLI::App& app, const CLI::ParseError& error) {
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    const std::vector<std::string> extras = app.remaining(true);
    if (!extras.empty()) return describeExtras(app, extras);
  }
  return error.what();
}

CommandLineOutcome commandLineError(const CLI::App& app, const std::string& reason) {
  std::string line = reason;
  std::replace(line.begin(), line.end(), '\n', ' ');
  const std::string& name = app.get_name();
  return {false, kCommandLineExitCode, {}, name + ": " + line + " (try " + name + " --help)", line};
}
