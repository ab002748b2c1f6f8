#include "tools/plughost/arguments.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdlib>

#include "tools/common/command_line.h"
#include "tools/plughost/numbers.h"

#ifndef PLUGHOST_VERSION
#define PLUGHOST_VERSION "0"
#endif

namespace {

constexpr const char kDescription[] =
    "Loads a VST 2 plug-in library, drives one instance of it and closes it.";
constexpr const char kFooter[] =
    "Channel numbers start at 1: channel n is parameter n-1. A cue line is\n"
    "TIME_MS CHANNEL[-LAST] LEVEL [FADE_MS] (# starts a comment).\n"
    "Exit codes: 0 done, 1 a plug-in, library or file failed, 2 the command line is wrong,\n"
    "130 interrupted.";

struct CommandName {
  const char* name;
  Command command;
  const char* description;
};

constexpr std::array kCommands = {
    CommandName{"info", Command::Info, "identity, channels, flags, programs, parameters"},
    CommandName{"params", Command::Params, "name, label, value and display text per parameter"},
    CommandName{"set", Command::Set,
                "set parameters (channel CH is parameter CH-1, LEVEL 0..1); --display then asks "
                "for their display texts"},
    CommandName{"play", Command::Play,
                "play a cue of timed level changes at HZ host refreshes a second (default 44)"},
    CommandName{"process", Command::Process,
                "run the audio callbacks M times on N frames of a sine and report whether they "
                "wrote the outputs"},
};

const CLI::Validator kChannelRangeCheck(
    [](const std::string& text) {
      return parseChannelRange(text) ? std::string{}
                                     : "'" + text + "' is not a channel range A-B from 1";
    },
    "");

// The options every command takes.
void addCommonOptions(CLI::App& command, Arguments& parsed) {
  command.add_option("PLUGIN", parsed.plugin, "the plug-in library (.so or .dll)")->required();
  command.add_flag("--json", parsed.json, "machine-readable output");
  command.add_option("--sample-rate", parsed.sampleRate, "the sample rate the host reports")
      ->type_name("HZ")
      ->check(CLI::Range(1, 1'000'000))
      ->capture_default_str();
  command.add_flag("--trace", parsed.trace,
                   "log every request the plug-in sends to the host on stderr");
}

// The command line's own options of each command, bound to parsed.
struct Bindings {
  std::string range;
  std::vector<std::string> levels;
  std::vector<std::string> strays;  // words after the PLUGIN of play
};

void addCommandOptions(CLI::App& command, Command which, Arguments& parsed, Bindings& bound) {
  switch (which) {
    case Command::Params:
      command.add_option("--range", bound.range, "only parameters A to B (1-based)")
          ->type_name("A-B")
          ->check(kChannelRangeCheck);
      break;
    case Command::Set:
      command.add_option("CH=LEVEL", bound.levels, "channel CH to LEVEL (0 to 1)")->required();
      command.add_flag("--display", parsed.display, "then ask for their display texts");
      break;
    case Command::Play:
      // Required, but checked after the words, so that a cue file named without --cue is said.
      command.add_option("--cue", parsed.cueFile, "the cue file to play (required)")
          ->type_name("FILE");
      command.add_option("--rate", parsed.refreshRate, "host refreshes a second")
          ->type_name("HZ")
          ->check(CLI::Range(1, 1000))
          ->capture_default_str();
      command.add_flag("--fast", parsed.fast, "play without waiting");
      command.add_option("STRAY", bound.strays)->group("");
      break;
    case Command::Process:
      command.add_option("--frames", parsed.frames, "frames per block")
          ->type_name("N")
          ->check(CLI::Range(0, 1 << 20))
          ->capture_default_str();
      command.add_option("--blocks", parsed.blocks, "blocks to run")
          ->type_name("M")
          ->check(CLI::Range(1, 1 << 20))
          ->capture_default_str();
      break;
    default: break;
  }
}

ParsedArguments fail(std::string why) { return {std::nullopt, std::move(why), {}}; }

bool isCommandName(std::string_view word) {
  return std::ranges::any_of(kCommands,
                             [&](const CommandName& command) { return word == command.name; });
}

// The checks CLI11 cannot make: the levels of set, and play's cue file given without --cue.
ParsedArguments finish(Arguments parsed, const Bindings& bound) {
  if (!bound.range.empty()) parsed.range = parseChannelRange(bound.range);
  if (!bound.strays.empty()) {
    return fail("unexpected argument '" + bound.strays.front() +
                "': the cue file goes after --cue (play PLUGIN --cue FILE)");
  }
  if (parsed.command == Command::Play && parsed.cueFile.empty()) return fail("--cue is required");
  for (const std::string& text : bound.levels) {
    std::string error;
    const std::optional<ChannelLevel> level = parseChannelLevel(text, error);
    if (!level) return fail(error);
    parsed.levels.push_back(*level);
  }
  return {parsed, {}, {}};
}

}  // namespace

ParsedArguments parseArguments(const std::vector<std::string_view>& args) {
  if (args.empty()) return fail("no command given");
  const std::string_view first = args.front();
  if (!first.starts_with("-") && first != "help" && !isCommandName(first)) {
    return fail("unknown command '" + std::string(first) + "'");
  }
  CLI::App app(kDescription, "plughost");
  // Paths start with '/' on Linux and under Wine: never options, on Windows either.
  app.allow_windows_style_options(false);
  app.footer(kFooter);
  app.get_formatter()->column_width(26);
  app.set_version_flag("--version", std::string("plughost ") + PLUGHOST_VERSION);
  app.require_subcommand(1);
  Arguments parsed;
  Bindings bound;
  std::array<CLI::App*, kCommands.size()> commands{};
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    commands[i] = app.add_subcommand(kCommands[i].name, kCommands[i].description);
    commands[i]->footer(kFooter);
    addCommonOptions(*commands[i], parsed);
    addCommandOptions(*commands[i], kCommands[i].command, parsed, bound);
  }
  const std::vector<std::string_view> words =
      first == "help" ? std::vector<std::string_view>{"--help"} : args;
  const CommandLineOutcome outcome = parseCommandLine(app, words);
  if (!outcome.proceed) {
    if (outcome.exitCode == 0) return {std::nullopt, {}, outcome.output};
    return fail(outcome.reason);
  }
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    if (commands[i]->parsed()) parsed.command = kCommands[i].command;
  }
  return finish(parsed, bound);
}

std::optional<ChannelRange> parseChannelRange(std::string_view text) {
  const std::size_t dash = text.find('-');
  const std::optional<int> first = parseNumber<int>(text.substr(0, dash));
  const std::optional<int> last =
      dash == std::string_view::npos ? first : parseNumber<int>(text.substr(dash + 1));
  if (!first || !last || *first < 1 || *last < *first) return std::nullopt;
  return ChannelRange{*first, *last};
}

std::optional<double> parseLevel(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, status] = std::from_chars(text.data(), end, value);
  if (text.empty() || stop != end) return std::nullopt;
  // Too small or too large for a double: 1e-400 is a level of 0, 1e400 is far above 1.
  if (status == std::errc::result_out_of_range)
    return std::strtod(std::string(text).c_str(), nullptr);
  if (status != std::errc()) return std::nullopt;
  return value;
}

std::optional<ChannelLevel> parseChannelLevel(std::string_view text, std::string& error) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    error = "expected CH=LEVEL, got '" + std::string(text) + "'";
    return std::nullopt;
  }
  const std::string_view channelText = text.substr(0, equals);
  const std::string_view levelText = text.substr(equals + 1);
  const std::optional<int> channel = parseNumber<int>(channelText);
  const std::optional<double> level = parseLevel(levelText);
  if (!channel || !level) {
    error = "expected CH=LEVEL with a whole channel number and a decimal level, got '" +
            std::string(text) + "'";
    return std::nullopt;
  }
  if (*channel < 1) {
    error = "channel " + std::string(channelText) + " out of range (channels start at 1)";
    return std::nullopt;
  }
  if (!(*level >= kMinLevel && *level <= kMaxLevel)) {
    error = "level " + std::string(levelText) + " out of range (0 to 1)";
    return std::nullopt;
  }
  return ChannelLevel{*channel, static_cast<float>(*level)};
}
