#include "tools/plughost/arguments.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "tools/plughost/numbers.h"

const char kUsage[] =
    "usage: plughost COMMAND PLUGIN [OPTIONS]\n"
    "\n"
    "Loads a VST 2 plug-in library, drives one instance of it and closes it.\n"
    "\n"
    "commands:\n"
    "  info PLUGIN                     identity, channels, flags, programs, parameters\n"
    "  params PLUGIN [--range A-B]     name, label, value and display text per parameter\n"
    "  set PLUGIN CH=LEVEL... [--display]\n"
    "                                  set parameters (channel CH is parameter CH-1, LEVEL 0..1);\n"
    "                                  --display then asks for their display texts\n"
    "  play PLUGIN --cue FILE [--rate HZ] [--fast]\n"
    "                                  play a cue of timed level changes at HZ host refreshes\n"
    "                                  a second (default 44); --fast plays without waiting\n"
    "  process PLUGIN [--frames N] [--blocks M]\n"
    "                                  run the audio callbacks M times on N frames of a sine\n"
    "                                  and report whether they wrote the outputs\n"
    "\n"
    "options for every command:\n"
    "  --json             machine-readable output\n"
    "  --sample-rate HZ   the sample rate the host reports (default 44100)\n"
    "  --trace            log every request the plug-in sends to the host on stderr\n"
    "\n"
    "Channel numbers start at 1. A cue line is: TIME_MS CHANNEL[-LAST] LEVEL [FADE_MS]\n"
    "(# starts a comment). Exit codes: 0 done, 1 a plug-in, library or file failed,\n"
    "2 the command line is wrong.\n";

namespace {

struct CommandName {
  const char* name;
  Command command;
};

constexpr std::array kCommands = {
    CommandName{"info", Command::Info},       CommandName{"params", Command::Params},
    CommandName{"set", Command::Set},         CommandName{"play", Command::Play},
    CommandName{"process", Command::Process},
};

const char* commandName(Command command) {
  for (const CommandName& entry : kCommands) {
    if (entry.command == command) return entry.name;
  }
  return "";
}

bool commandIsOneOf(Command command, std::initializer_list<Command> commands) {
  return std::ranges::find(commands, command) != commands.end();
}

// An integer option's value within [low, high].
bool readBoundedInt(std::string_view text, int low, int high, int& out) {
  const std::optional<int> value = parseNumber<int>(text);
  if (!value || *value < low || *value > high) return false;
  out = *value;
  return true;
}

class Parser {
 public:
  explicit Parser(const std::vector<std::string_view>& args) : args(args) {}

  ParsedArguments run() {
    if (args.empty()) return fail("no command given");
    if (!readCommand(args[0])) return fail("unknown command '" + std::string(args[0]) + "'");
    if (parsed.command == Command::Help || parsed.command == Command::Version) return done();
    for (position = 1; position < args.size(); ++position) {
      const std::string_view arg = args[position];
      const bool ok = arg.starts_with("--") ? readOption(arg) : readPositional(arg);
      if (!ok) return fail(error);
    }
    return finish();
  }

 private:
  static ParsedArguments fail(std::string why) { return {std::nullopt, std::move(why)}; }
  ParsedArguments done() { return {parsed, {}}; }

  bool readCommand(std::string_view word) {
    if (word == "--help" || word == "-h" || word == "help") {
      parsed.command = Command::Help;
      return true;
    }
    if (word == "--version") {
      parsed.command = Command::Version;
      return true;
    }
    const auto* entry = std::ranges::find_if(
        kCommands, [&](const CommandName& candidate) { return word == candidate.name; });
    if (entry == kCommands.end()) return false;
    parsed.command = entry->command;
    return true;
  }

  bool readPositional(std::string_view arg) {
    if (parsed.plugin.empty()) {
      parsed.plugin = arg;
      return true;
    }
    if (parsed.command != Command::Set) {
      error = "unexpected argument '" + std::string(arg) + "'";
      return false;
    }
    const std::optional<ChannelLevel> level = parseChannelLevel(arg, error);
    if (level) parsed.levels.push_back(*level);
    return level.has_value();
  }

  // The value of the option at position: after '=' or the next argument.
  bool takeValue(std::string_view arg, std::string_view name, std::string_view& value) {
    if (arg.size() > name.size()) {
      value = arg.substr(name.size() + 1);
      return true;
    }
    if (position + 1 >= args.size()) {
      error = "option " + std::string(name) + " needs a value";
      return false;
    }
    value = args[++position];
    return true;
  }

  bool appliesTo(std::string_view name, std::initializer_list<Command> commands) {
    if (commandIsOneOf(parsed.command, commands)) return true;
    error =
        "option " + std::string(name) + " does not apply to '" + commandName(parsed.command) + "'";
    return false;
  }

  bool badValue(std::string_view name, std::string_view value, const char* expected) {
    error = "option " + std::string(name) + ": '" + std::string(value) + "' is not " + expected;
    return false;
  }

  bool readOption(std::string_view arg) {
    const std::string_view name = arg.substr(0, arg.find('='));
    const bool hasInlineValue = name.size() != arg.size();
    if (name == "--json" || name == "--trace" || name == "--display" || name == "--fast") {
      if (hasInlineValue) {
        error = "option " + std::string(name) + " takes no value";
        return false;
      }
      return readSwitch(name);
    }
    std::string_view value;
    if (name == "--sample-rate") {
      if (!takeValue(arg, name, value)) return false;
      return readBoundedInt(value, 1, 1'000'000, parsed.sampleRate) ||
             badValue(name, value, "a sample rate from 1 to 1000000");
    }
    if (name == "--range") {
      if (!appliesTo(name, {Command::Params}) || !takeValue(arg, name, value)) return false;
      parsed.range = parseChannelRange(value);
      return parsed.range.has_value() || badValue(name, value, "a channel range A-B from 1");
    }
    if (name == "--cue") {
      if (!appliesTo(name, {Command::Play}) || !takeValue(arg, name, value)) return false;
      parsed.cueFile = value;
      return true;
    }
    if (name == "--rate") {
      if (!appliesTo(name, {Command::Play}) || !takeValue(arg, name, value)) return false;
      return readBoundedInt(value, 1, 1000, parsed.refreshRate) ||
             badValue(name, value, "a refresh rate from 1 to 1000");
    }
    if (name == "--frames") {
      if (!appliesTo(name, {Command::Process}) || !takeValue(arg, name, value)) return false;
      return readBoundedInt(value, 0, 1 << 20, parsed.frames) ||
             badValue(name, value, "a frame count from 0 to 1048576");
    }
    if (name == "--blocks") {
      if (!appliesTo(name, {Command::Process}) || !takeValue(arg, name, value)) return false;
      return readBoundedInt(value, 1, 1 << 20, parsed.blocks) ||
             badValue(name, value, "a block count from 1 to 1048576");
    }
    error = "unknown option " + std::string(name);
    return false;
  }

  bool readSwitch(std::string_view name) {
    if (name == "--json") {
      parsed.json = true;
    } else if (name == "--trace") {
      parsed.trace = true;
    } else if (name == "--display") {
      if (!appliesTo(name, {Command::Set})) return false;
      parsed.display = true;
    } else {
      if (!appliesTo(name, {Command::Play})) return false;
      parsed.fast = true;
    }
    return true;
  }

  ParsedArguments finish() {
    const std::string command = commandName(parsed.command);
    if (parsed.plugin.empty()) return fail("'" + command + "' needs a PLUGIN library");
    if (parsed.command == Command::Set && parsed.levels.empty()) {
      return fail("'set' needs at least one CH=LEVEL");
    }
    if (parsed.command == Command::Play && parsed.cueFile.empty()) {
      return fail("'play' needs --cue FILE");
    }
    return done();
  }

  const std::vector<std::string_view>& args;
  std::size_t position = 0;
  Arguments parsed;
  std::string error;
};

}  // namespace

ParsedArguments parseArguments(const std::vector<std::string_view>& args) {
  return Parser(args).run();
}

std::optional<ChannelRange> parseChannelRange(std::string_view text) {
  const std::size_t dash = text.find('-');
  const std::optional<int> first = parseNumber<int>(text.substr(0, dash));
  const std::optional<int> last =
      dash == std::string_view::npos ? first : parseNumber<int>(text.substr(dash + 1));
  if (!first || !last || *first < 1 || *last < *first) return std::nullopt;
  return ChannelRange{*first, *last};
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
  const std::optional<float> level = parseNumber<float>(levelText);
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
  return ChannelLevel{*channel, *level};
}
