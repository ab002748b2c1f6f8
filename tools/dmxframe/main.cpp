// dmxframe: shows what the DMX plug-in has published into its shared block.
//
//   dmxframe [--raw | --json | --bars A-B] [--channels A-B] [--universe N] [--wide CH[,CH...]]
//            [--watch]
//
// Prints the channels of universe N's block (default 1) as DMX values (0-255) in a grid, the
// published floats with --raw, a JSON object with --json, or one bar per channel with --bars;
// --channels limits the output to channels A to B; --wide shows the slots of 16-bit channels as
// dmxout sends them; --watch redraws the view at the DMX refresh rate until interrupted, waiting
// for the block when no plug-in instance holds it yet. Exits with 1 when the block does not
// exist or cannot be read, with 2 for wrong options.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "bridge/universe_blocks.h"
#include "tools/common/interruption.h"
#include "tools/dmxframe/block_change.h"
#include "tools/dmxframe/frame_format.h"
#include "tools/dmxframe/frame_reader.h"
#include "tools/dmxframe/live_view.h"
#include "tools/dmxframe/options.h"
#include "tools/dmxframe/terminal.h"

namespace {

// A full DMX512 frame takes about 22.7 ms on the wire: 44 frames a second.
constexpr int kRefreshesPerSecond = 44;
constexpr std::chrono::microseconds kRefreshPeriod{1000000 / kRefreshesPerSecond};
// How often --watch looks for a block that is not there yet.
constexpr std::chrono::milliseconds kBlockPollPeriod{250};
// How many redraws pass between two looks at the block's name: about a second.
constexpr int kRedrawsPerLook = kRefreshesPerSecond;
// How many redraws a change of the block stays on screen: about five seconds.
constexpr int kNoticeRedraws = 5 * kRefreshesPerSecond;

// Writes text whole to stream; false when it could not.
bool print(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

// One line on stderr, led by the program's name. Nothing is left to do if stderr fails.
void complain(const std::string& message) { (void)print(stderr, "dmxframe: " + message + "\n"); }

// The name of the block that options ask for, and how a message calls it.
const char* blockName(const DmxframeOptions& options) {
  return universeBlockName(options.universe);
}
std::string blockLabel(const DmxframeOptions& options) {
  return "\"" + std::string(blockName(options)) + "\" (universe " +
         std::to_string(options.universe) + ")";
}

// On Windows the block lives only while a process holds it, on Linux until it is removed: either
// way, when it is missing no running plug-in instance holds it. Only a live instance set to
// another universe than the first makes that universe's block.
std::string missingBlockText(const DmxframeOptions& options) {
  std::string text =
      "no shared block " + blockLabel(options) + ": no running plug-in instance holds it";
  if (options.universe != kFirstUniverse) {
    text += "; a dmx_bridge_live instance whose Universe is " + std::to_string(options.universe) +
            " makes it";
  }
  return text;
}

// Answers 0 when the block could be read, or the exit code after saying why not.
int checkBlock(const FrameReader& reader, const DmxframeOptions& options) {
  switch (reader.status()) {
    case BlockStatus::open: return 0;
    case BlockStatus::missing: complain(missingBlockText(options)); return 1;
    case BlockStatus::foreign:
      complain("the shared block " + blockLabel(options) + " is " +
               describeForeignObject(reader.foreignObject()) +
               ", not shared memory: it cannot be read");
      return 1;
    case BlockStatus::unreadable: break;
  }
  complain("cannot read the shared block " + blockLabel(options) + ": " +
           describeSystemError(reader.error()));
  return 1;
}

// The fewest columns in which the view shows a channel.
int narrowestView(const DmxframeOptions& options) {
  return options.bars ? kBarLineMinimum : gridRowMinimum(options.values);
}

// What to do when the view has more lines than the screen has rows.
std::string fewerLinesHint(const DmxframeOptions& options) {
  return options.bars ? "choose fewer channels with --bars A-B"
                      : "choose fewer channels with --channels A-B";
}

// Says that the window is too narrow for any of the view's channels.
std::string leftOutLine(const DmxframeOptions& options, int columns) {
  return "channels " + std::to_string(options.range.first) + "-" +
         std::to_string(options.range.last) + " not shown: the view needs " +
         std::to_string(narrowestView(options)) + " columns, the window has " +
         std::to_string(columns);
}

// The lines of the grid or bars view of the block for a window of columns, without a final
// newline. A view that must fit a window in which no channel fits says so instead.
std::vector<std::string> viewLines(const FrameReader& reader, const DmxframeOptions& options,
                                   ChangeTracker& tracker, int columns, bool escapes,
                                   bool mustFit) {
  const auto entries = readChannels(reader, options.range, options.wide);
  std::vector<std::string> lines{
      blockTitle(blockName(options), options.universe, reader.frameBytes())};
  if (options.wide.any()) lines.push_back(widePairsLine(options.wide));
  std::vector<std::string> body;
  if (mustFit && columns < narrowestView(options)) {
    body.push_back(leftOutLine(options, columns));
  } else if (options.bars) {
    const auto changed = tracker.update(entries, ChangeTracker::Clock::now());
    body = formatBars(entries, changed, static_cast<std::size_t>(columns), escapes);
  } else {
    body = gridLines(entries, options.values, gridChannelsPerRow(options.values, columns));
  }
  lines.insert(lines.end(), body.begin(), body.end());
  const std::string note = shortBlockNote(reader.frameBytes(), reader.channelCount());
  if (!note.empty()) lines.push_back(note);
  return lines;
}

// Opens the block, waiting until a plug-in instance makes it; says once that it waits. Answers
// false when interrupted first or when the block exists but cannot be read.
bool waitForBlock(std::optional<FrameReader>& reader, const DmxframeOptions& options) {
  reader.emplace(blockName(options));
  bool said = false;
  while (reader->status() == BlockStatus::missing && !interruptionCaught()) {
    if (!said) {
      complain("waiting for the shared block " + blockLabel(options) +
               ": no running plug-in instance holds it yet");
      said = true;
    }
    std::this_thread::sleep_for(kBlockPollPeriod);
    reader.emplace(blockName(options));
  }
  return !interruptionCaught() && checkBlock(*reader, options) == 0;
}

int watch(const DmxframeOptions& options) {
  // Without the handlers an interrupt still ends the program, only less politely.
  catchInterruptions();
  std::optional<FrameReader> reader;
  if (!waitForBlock(reader, options)) return interruptionCaught() ? EXIT_SUCCESS : 1;

  const OutputTerminal terminal = openOutputTerminal();
  const Drawing drawing = terminal.escapes ? Drawing::inPlace : Drawing::plain;
  LiveView view(drawing);
  ChangeTracker tracker;
  // The cursor would only flicker across the redrawn screen.
  bool ok = drawing != Drawing::inPlace || print(stdout, "\x1b[?25l");
  auto next = std::chrono::steady_clock::now();
  // What happened to the block last, shown under the title for a while: a line on stderr alone
  // would be overwritten by the next redraw.
  std::string notice;
  int noticeRedraws = 0;
  int redrawsUntilLook = kRedrawsPerLook;
  while (ok && !interruptionCaught()) {
    // Another program may remove, replace or shrink the block: follow the name.
    if (--redrawsUntilLook == 0) {
      redrawsUntilLook = kRedrawsPerLook;
      const std::string news = describeBlockChange(reader->followName(), blockName(options));
      if (!news.empty()) {
        complain(news);
        notice = news;
        noticeRedraws = kNoticeRedraws;
      }
    }
    const ScreenSize size = outputScreenSize().value_or(kFallbackScreen);
    const bool inPlace = drawing == Drawing::inPlace;
    auto lines = viewLines(*reader, options, tracker, size.columns, terminal.escapes, inPlace);
    if (inPlace) {
      if (noticeRedraws > 0) {
        lines.insert(lines.begin() + 1, notice);
        --noticeRedraws;
      }
      lines = fitToScreen(lines, size, fewerLinesHint(options));
    }
    const std::string text = view.refresh(lines);
    ok = text.empty() || print(stdout, text);
    next += kRefreshPeriod;
    std::this_thread::sleep_until(next);
  }
  if (drawing == Drawing::inPlace) (void)print(stdout, "\x1b[?25h\n");
  closeOutputTerminal(terminal);
  // A write that the interruption cut short (EINTR) is no failure of the output.
  return ok || interruptionCaught() ? EXIT_SUCCESS : 1;
}

int showOnce(const DmxframeOptions& options) {
  const FrameReader reader(blockName(options));
  if (const int exitCode = checkBlock(reader, options); exitCode != 0) return exitCode;
  if (options.json) {
    const std::string note = shortBlockNote(reader.frameBytes(), reader.channelCount());
    if (!note.empty()) complain(note);
    const auto entries = readChannels(reader, options.range, options.wide);
    const std::string json = formatJson(blockName(options), options.universe, reader.frameBytes(),
                                        entries, options.wide);
    return print(stdout, json) ? EXIT_SUCCESS : 1;
  }
  // Into a terminal the grid fits its width; into a pipe or a file it keeps its 80 columns.
  const int columns = outputScreenSize().value_or(kFallbackScreen).columns;
  ChangeTracker tracker;
  const auto lines = viewLines(reader, options, tracker, columns, false, false);
  return print(stdout, joinLines(lines)) ? EXIT_SUCCESS : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const ParsedDmxframeOptions parsed =
        parseDmxframeOptions(std::vector<std::string_view>(argv + 1, argv + argc));
    if (!parsed.outcome.proceed) {
      if (!parsed.outcome.output.empty()) (void)print(stdout, parsed.outcome.output);
      if (!parsed.outcome.error.empty()) (void)print(stderr, parsed.outcome.error + "\n");
      return parsed.outcome.exitCode;
    }
    return parsed.options.watch ? watch(parsed.options) : showOnce(parsed.options);
  } catch (const std::exception& fault) {
    complain(fault.what());
    return 1;
  }
}
