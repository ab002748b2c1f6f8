/*
 * Turns dmxframe's arguments into a ParsedDmxframeOptions. CLI11 checks the ranges, the universe
 * and the exclusions between options while it parses; flags and the universe go straight into
 * options, while ranges wait as text until parsing has passed. Errors in --wide lists are kept
 * aside and reported after that, through the same outcome the caller must look at before it uses
 * the options.
 */
#include "tools/dmxframe/options.h"

#include <CLI/CLI.hpp>

#include "tools/common/wide_channels.h"

namespace {

constexpr const char kRangeError[] = "must be A-B with 1 <= A <= B <= 512, or a single channel";

// A CLI11 check for a channel range, which adds nothing to the help text.
const CLI::Validator kRangeCheck(
    [](const std::string& text) {
      return parseChannelRange(text) ? std::string{} : std::string(kRangeError);
    },
    "");

}  // namespace

ParsedDmxframeOptions parseDmxframeOptions(const std::vector<std::string_view>& args) {
  CLI::App app(
      "Shows the DMX frame the plug-in publishes in a universe's shared block: \"dmx512map_ruk\" "
      "for universe 1, \"dmx512map_ruk_N\" for universe N.",
      "dmxframe");
  app.allow_windows_style_options(false);
  app.get_formatter()->column_width(24);
  app.footer(
      "Exit codes: 0 the block was read, 1 it does not exist or cannot be read, 2 wrong options.");
  addVersionFlag(app);
  // app keeps references to these locals, so they must live until parseCommandLine has returned.
  DmxframeOptions options;
  bool raw = false;
  std::string channels;
  std::string bars;
  std::string wideError;
  auto* rawFlag = app.add_flag("--raw", raw, "the published floats instead of DMX values (0-255)");
  auto* jsonFlag = app.add_flag("--json", options.json, "one JSON object with floats and values");
  auto* watchFlag = app.add_flag(
      "--watch", options.watch,
      "redraw about 44 times a second until Ctrl+C, fitted to the terminal; waits for the block");
  auto* channelsOption =
      app.add_option("--channels", channels, "only channels A to B (1-512); a single A for one")
          ->type_name("A-B")
          ->check(kRangeCheck);
  auto* barsOption =
      app.add_option("--bars", bars, "one line per channel A to B: number, value and a bar")
          ->type_name("A-B")
          ->check(kRangeCheck);
  app.add_option("--universe", options.universe,
                 "the universe whose block to read, 1-64 (default 1)")
      ->type_name("N")
      ->check(CLI::Range(kFirstUniverse, kUniverseCount).description(""));
  auto* wideOption =
      app.add_option_function<std::vector<std::string>>(
             "--wide",
             [&](const std::vector<std::string>& lists) {
               // Each --wide takes one argument, so giving it twice puts two texts in lists. Only
               // the first error is kept, and the lists after it are not added.
               for (const std::string& list : lists) {
                 if (wideError.empty()) wideError = addWideChannels(list, options.wide);
               }
             },
             "16-bit channels: show slots CH and CH+1 as dmxout --wide sends them (coarse, fine)")
          ->type_name("CH[,CH...]")
          ->allow_extra_args(false);
  // An exclusion works both ways in CLI11, so each pair is named once. --bars and --channels must
  // exclude each other because both set options.range below.
  jsonFlag->excludes(watchFlag)->excludes(rawFlag)->excludes(barsOption);
  barsOption->excludes(rawFlag)->excludes(channelsOption);
  wideOption->excludes(rawFlag);

  const CommandLineOutcome outcome = parseCommandLine(app, args);
  if (!outcome.proceed) return {options, outcome};
  // Comes after CLI11's own outcome, so one that already ends the program wins over a bad --wide
  // list.
  if (!wideError.empty()) return {options, commandLineError(app, wideError)};
  // The checks have passed: every range given reads.
  options.values = raw ? GridValues::raw : GridValues::dmx;
  // With neither option, range keeps its default; --bars 10-20 sets bars and the range 10 to 20.
  if (!channels.empty()) options.range = *parseChannelRange(channels);
  if (!bars.empty()) {
    options.bars = true;
    options.range = *parseChannelRange(bars);
  }
  return {options, outcome};
}
