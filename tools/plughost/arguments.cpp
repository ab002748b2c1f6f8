/*
 * Turns plughost's argument words into an Arguments value, one error line or a help text.
 * parseArguments builds a CLI11 app with a subcommand for each row of kCommands, whose options
 * write straight into a local Arguments and Bindings. parseCommandLine then runs the words through
 * it, and finish converts what Bindings holds as text and makes the checks that span several
 * options. The options keep references to both locals, so these must outlive the parsing.
 * parseChannelRange and parseChannelLevel report through a caller's string, which lets the
 * validator, finish and other callers share them.
 */
#include "tools/plughost/arguments.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <memory>

#include "bridge/universe_blocks.h"
#include "tools/common/command_line.h"
#include "tools/plughost/level_text.h"
#include "tools/plughost/numbers.h"

#ifndef PLUGHOST_VERSION
#define PLUGHOST_VERSION "0"
#endif

namespace {

constexpr const char kDescription[] =
    "Loads a VST 2 plug-in library, drives one instance of it and closes it.";
constexpr const char kFooter[] =
    "Channel numbers start at 1: channel n is parameter n-1. A level is a fraction (0.5), a\n"
    "percentage (50%) or a DMX value (@128). A cue line is\n"
    "TIME_MS CHANNEL[-LAST] LEVEL [FADE_MS] (# starts a comment).\n"
    "DMX Bridge's channels start at the levels their universe's block holds, so a look changes\n"
    "no light; --from-zero starts them at 0.\n"
    "Exit codes: 0 done, 1 a plug-in, library or file failed, 2 the command line is wrong,\n"
    "130 interrupted.";

// Ties the word typed to its enumerator and help text. A Command without a row in kCommands cannot
// be chosen on the command line.
struct CommandName {
  const char* name;
  Command command;
  const char* description;
};

constexpr std::array kCommands = {
    CommandName{"info", Command::Info, "identity, channels, flags, programs, parameters"},
    CommandName{"params", Command::Params, "name, label, value and display text per parameter"},
    CommandName{"set", Command::Set,
                "set channels (CH or A-B) to levels; --display then asks for their display "
                "texts, which makes DMX Bridge publish them"},
    CommandName{"play", Command::Play,
                "play a cue of timed level changes at HZ host refreshes a second (default 44)"},
    CommandName{"process", Command::Process,
                "run the audio callbacks M times on N frames of a sine and report whether they "
                "wrote the outputs"},
};

// CLI11's usage line names every positional, hidden ones too, so play's catcher of stray words
// would show as "PLUGIN [...]". This one leaves hidden positionals out.
class UsageFormatter : public CLI::Formatter {
 public:
  // Joins the label, the name, the options marker, the visible positionals and the subcommand
  // marker. For play only PLUGIN is left of the positionals, as its stray words' option has no
  // group.
  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::string usage = get_label("Usage") + ":" + (name.empty() ? "" : " ") + name;
    if (!app->get_options([](const CLI::Option* option) { return option->nonpositional(); })
             .empty()) {
      usage += " [" + get_label("OPTIONS") + "]";
    }
    const auto shown = [](const CLI::Option* option) {
      return option->get_positional() && !option->get_group().empty();
    };
    for (const CLI::Option* option : app->get_options(shown)) {
      usage += " " + make_option_usage(option);
    }
    // CLI11 keeps option groups as subcommands without a name, so unnamed ones must not bring up
    // the SUBCOMMAND marker.
    const auto named = [](const CLI::App* command) {
      return !command->get_disabled() && !command->get_name().empty();
    };
    if (!app->get_subcommands(named).empty()) usage += " " + get_label("SUBCOMMAND");
    return usage + "\n";
  }
};

// CLI11 takes an empty result as acceptance and any other text as the error message, so the reason
// goes back unchanged. The parsed range itself is dropped here; finish parses the text again to
// keep it.
const CLI::Validator kChannelRangeCheck(
    [](const std::string& text) {
      std::string reason;
      return parseChannelRange(text, reason) ? std::string{} : reason;
    },
    "");

// The command line's own options of each command, bound to parsed.
struct Bindings {
  std::string range;
  // In the order typed; finish turns each text into a ChannelLevel.
  std::vector<std::string> levels;
  std::vector<std::string> strays;  // words after the PLUGIN of play
  unsigned universe = 0;            // 0: not given
};

// The options every command takes.
void addCommonOptions(CLI::App& command, Arguments& parsed) {
  // Called once per command, so all five subcommands bind the same fields of parsed. They cannot
  // overwrite each other because one run accepts exactly one subcommand.
  command
      .add_option("PLUGIN", parsed.plugin,
                  "the plug-in library: a path, or a name (dmx_bridge) to look for in the folders "
                  "hosts search")
      ->required();
  command.add_flag("--json", parsed.json, "machine-readable output");
  // capture_default_str copies the field's present value into the help, here 44100, so parsed must
  // still hold its defaults while options are added.
  command.add_option("--sample-rate", parsed.sampleRate, "the sample rate the host reports")
      ->type_name("HZ")
      ->check(CLI::Range(1, 1'000'000))
      ->capture_default_str();
  command.add_flag("--trace", parsed.trace,
                   "log every request the plug-in sends to the host on stderr");
}

void addFromZero(CLI::App& command, Arguments& parsed) {
  command.add_flag("--from-zero", parsed.fromZero,
                   "start every channel at 0, not at the level the block holds");
}

void addUniverse(CLI::App& command, Bindings& bound) {
  command
      .add_option("--universe", bound.universe,
                  "choose universe N through the plug-in's Universe parameter")
      ->type_name("N")
      ->check(CLI::Range(kFirstUniverse, kUniverseCount));
}

void addCommandOptions(CLI::App& command, Command which, Arguments& parsed, Bindings& bound) {
  switch (which) {
    case Command::Info: break;
    case Command::Params:
      // Bound as text: the check only accepts or refuses it, and finish does the conversion.
      command.add_option("--range", bound.range, "only parameters A to B (1-based)")
          ->type_name("A-B")
          ->check(kChannelRangeCheck);
      addFromZero(command, parsed);
      break;
    case Command::Set:
      // The vector target lets this positional take several words, as in "set PLUGIN 1=0.5
      // 4-6=@128"; required asks for at least one.
      command
          .add_option("CH=LEVEL", bound.levels,
                      "channel CH (or channels A-B) to LEVEL: 0.5, 50% or @128")
          ->required();
      command.add_flag("--display", parsed.display,
                       "then ask for their display texts (DMX Bridge publishes them)");
      addUniverse(command, bound);
      addFromZero(command, parsed);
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
      command.add_flag("--loop", parsed.loop, "play the cue again and again until Ctrl+C");
      addUniverse(command, bound);
      addFromZero(command, parsed);
      // Collects what follows PLUGIN, such as show.cue in "play dmx_bridge show.cue", so that
      // finish can name the word and point to --cue instead of leaving the refusal to CLI11.
      command.add_option("STRAY", bound.strays)->group("");
      break;
    case Command::Process:
      // Zero frames is allowed and still calls the audio callbacks, with nothing to count; blocks
      // starts at 1, so there is at least one call.
      command.add_option("--frames", parsed.frames, "frames per block")
          ->type_name("N")
          ->check(CLI::Range(0, 1 << 20))
          ->capture_default_str();
      command.add_option("--blocks", parsed.blocks, "blocks to run")
          ->type_name("M")
          ->check(CLI::Range(1, 1 << 20))
          ->capture_default_str();
      addFromZero(command, parsed);
      break;
  }
}

// Leaves arguments and output empty, which marks the result as a usage error rather than a help
// text.
ParsedArguments fail(std::string why) { return {std::nullopt, std::move(why), {}}; }

bool isCommandName(std::string_view word) {
  return std::ranges::any_of(kCommands,
                             [&](const CommandName& command) { return word == command.name; });
}

// The checks CLI11 cannot make: the levels of set, play's cue file given without --cue, and
// play's options that cannot go together.
ParsedArguments finish(Arguments parsed, const Bindings& bound) {
  // The reason is not needed: kChannelRangeCheck has already accepted this text with the same
  // parser.
  std::string ignored;
  if (!bound.range.empty()) parsed.range = parseChannelRange(bound.range, ignored);
  if (bound.universe != 0) parsed.universe = bound.universe;
  // Must come before the test for a missing cue file: "play PLUGIN show.cue" fails both, and this
  // message tells where the file name belongs.
  if (!bound.strays.empty()) {
    return fail("unexpected argument '" + bound.strays.front() +
                "': the cue file goes after --cue (play PLUGIN --cue FILE)");
  }
  if (parsed.command == Command::Play && parsed.cueFile.empty()) return fail("--cue is required");
  if (parsed.loop && parsed.fast) {
    return fail("--loop plays in real time until Ctrl+C, so it cannot go with --fast");
  }
  // Stops at the first bad text. Repeated or overlapping channels are kept as separate entries in
  // the order given.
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
  // Caught before CLI11 runs, so that a mistyped command gets this message. Words starting with
  // "-" pass, since --help and --version need no command.
  if (!first.starts_with("-") && first != "help" && !isCommandName(first)) {
    return fail("unknown command '" + std::string(first) + "'");
  }
  CLI::App app(kDescription, "plughost");
  // Paths start with '/' on Linux and under Wine: never options, on Windows either.
  app.allow_windows_style_options(false);
  // Subcommands inherit the formatter and the option style from app when they are created, so both
  // must be set before the loop that adds them.
  app.formatter(std::make_shared<UsageFormatter>());
  app.footer(kFooter);
  app.get_formatter()->column_width(26);
  app.set_version_flag("--version", std::string("plughost ") + PLUGHOST_VERSION);
  // Exactly one command, which is what lets the loop after parsing take the one marked as parsed.
  app.require_subcommand(1);
  Arguments parsed;
  Bindings bound;
  // Entry i belongs to kCommands[i]. The app owns the subcommands, so these pointers are good only
  // while app lives.
  std::array<CLI::App*, kCommands.size()> commands{};
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    commands[i] = app.add_subcommand(kCommands[i].name, kCommands[i].description);
    commands[i]->footer(kFooter);
    addCommonOptions(*commands[i], parsed);
    addCommandOptions(*commands[i], kCommands[i].command, parsed, bound);
  }
  // "help" is no subcommand but another spelling of --help. Words after it are dropped, so "help
  // set" gives the general help.
  const std::vector<std::string_view> words =
      first == "help" ? std::vector<std::string_view>{"--help"} : args;
  const CommandLineOutcome outcome = parseCommandLine(app, words);
  // Stopping with exit code 0 means that help or version text was asked for; any other code is a
  // usage error with its reason.
  if (!outcome.proceed) {
    if (outcome.exitCode == 0) return {std::nullopt, {}, outcome.output};
    return fail(outcome.reason);
  }
  // No option writes the command, so it is taken from the subcommand that matched.
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    if (commands[i]->parsed()) parsed.command = kCommands[i].command;
  }
  return finish(parsed, bound);
}

std::optional<ChannelRange> parseChannelRange(std::string_view text, std::string& reason) {
  // A whole number alone is one channel, even a negative one, so that "-4" is said to be below
  // channel 1 rather than to be a range.
  const std::size_t dash = parseNumber<int>(text) ? std::string_view::npos : text.find('-', 1);
  // Without a dash substr takes the whole text, so "7" becomes 7 to 7. The search for the dash
  // starts at index 1, which leaves a leading minus with its number: "-4-2" reads as -4 and 2.
  const std::optional<int> first = parseNumber<int>(text.substr(0, dash));
  const std::optional<int> last =
      dash == std::string_view::npos ? first : parseNumber<int>(text.substr(dash + 1));
  if (!first || !last) {
    reason = "'" + std::string(text) + "' is not a channel or a range A-B";
    return std::nullopt;
  }
  // Tested before the order of the ends, so "5-0" is reported as channel 0 out of range, not as
  // backwards. No upper limit is applied here.
  if (std::min(*first, *last) < 1) {
    reason = "channel " + std::to_string(std::min(*first, *last)) +
             " out of range (channels start at 1)";
    return std::nullopt;
  }
  // Equal ends pass: "5-5" is one channel. "8-3" is refused with the advice to write 3-8.
  if (*last < *first) {
    reason = "'" + std::string(text) + "' runs backwards (write " + std::to_string(*last) + "-" +
             std::to_string(*first) + ")";
    return std::nullopt;
  }
  return ChannelRange{*first, *last};
}

// Splits at the first "=": "1-4=50%" gives "1-4" to parseChannelRange and "50%" to parseLevelText.
// Both get the caller's error string, so the failing half explains itself.
std::optional<ChannelLevel> parseChannelLevel(std::string_view text, std::string& error) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    error = "expected CH=LEVEL, got '" + std::string(text) + "'";
    return std::nullopt;
  }
  const std::optional<ChannelRange> channels = parseChannelRange(text.substr(0, equals), error);
  if (!channels) return std::nullopt;
  const std::optional<float> level = parseLevelText(text.substr(equals + 1), error);
  if (!level) return std::nullopt;
  return ChannelLevel{channels->first, channels->last, *level};
}
