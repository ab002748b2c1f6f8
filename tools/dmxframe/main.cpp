// dmxframe: shows what the DMX plug-in has published into its shared block.
//
//   dmxframe [--raw | --json | --bars A-B] [--channels A-B] [--watch]
//
// Prints the channels as DMX values (0-255) in a grid, the published floats with --raw, a JSON
// object with --json, or one bar per channel with --bars; --channels limits the output to
// channels A to B; --watch redraws the view at the DMX refresh rate until interrupted, waiting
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

const std::string kBlockName = kFrameMappingName;

// Writes text whole to stream; false when it could not.
bool print(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

// One line on stderr, led by the program's name. Nothing is left to do if stderr fails.
void complain(const std::string& message) { (void)print(stderr, "dmxframe: " + message + "\n"); }

// On Windows the block lives only while a process holds it, on Linux until it is removed: either
// way, when it is missing no running plug-in instance holds it.
std::string missingBlockText() {
  return "no shared block \"" + kBlockName + "\": no running plug-in instance holds it";
}

// Answers 0 when the block could be read, or the exit code after saying why not.
int checkBlock(const FrameReader& reader) {
  switch (reader.status()) {
    case BlockStatus::open: return 0;
    case BlockStatus::missing: complain(missingBlockText()); return 1;
    case BlockStatus::foreign:
      complain("the shared block \"" + kBlockName + "\" is " +
               describeForeignObject(reader.foreignObject()) +
               ", not shared memory: it cannot be read");
      return 1;
    case BlockStatus::unreadable: break;
  }
  complain("cannot read the shared block \"" + kBlockName +
           "\": " + describeSystemError(reader.error()));
  return 1;
}

// The lines of the grid or bars view of the block, without a final newline.
std::vector<std::string> viewLines(const FrameReader& reader, const DmxframeOptions& options,
                                   ChangeTracker& tracker, int columns, bool escapes) {
  const auto entries = readChannels(reader, options.range);
  std::vector<std::string> lines;
  if (options.bars) {
    lines.push_back(blockTitle(kBlockName, reader.frameBytes()));
    const auto changed = tracker.update(entries, ChangeTracker::Clock::now());
    for (std::string& line :
         formatBars(entries, changed, static_cast<std::size_t>(columns), escapes)) {
      lines.push_back(std::move(line));
    }
  } else {
    lines = gridLines(kBlockName, reader.frameBytes(), entries, options.values);
  }
  const std::string note = shortBlockNote(reader.frameBytes(), reader.channelCount());
  if (!note.empty()) lines.push_back(note);
  return lines;
}

// Opens the block, waiting until a plug-in instance makes it; says once that it waits. Answers
// false when interrupted first or when the block exists but cannot be read.
bool waitForBlock(std::optional<FrameReader>& reader) {
  reader.emplace();
  bool said = false;
  while (reader->status() == BlockStatus::missing && !interruptionCaught()) {
    if (!said) {
      complain("waiting for the shared block \"" + kBlockName +
               "\": no running plug-in instance holds it yet");
      said = true;
    }
    std::this_thread::sleep_for(kBlockPollPeriod);
    reader.emplace();
  }
  return !interruptionCaught() && checkBlock(*reader) == 0;
}

int watch(const DmxframeOptions& options) {
  // Without the handlers an interrupt still ends the program, only less politely.
  catchInterruptions();
  std::optional<FrameReader> reader;
  if (!waitForBlock(reader)) return interruptionCaught() ? EXIT_SUCCESS : 1;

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
      const std::string news = describeBlockChange(reader->followName(), kFrameMappingName);
      if (!news.empty()) {
        complain(news);
        notice = news;
        noticeRedraws = kNoticeRedraws;
      }
    }
    const ScreenSize size = outputScreenSize().value_or(kFallbackScreen);
    auto lines = viewLines(*reader, options, tracker, size.columns, terminal.escapes);
    if (drawing == Drawing::inPlace) {
      if (noticeRedraws > 0 && !lines.empty()) {
        lines.insert(lines.begin() + 1, notice);
        --noticeRedraws;
      }
      lines = fitToScreen(std::move(lines), size);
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
  const FrameReader reader;
  if (const int exitCode = checkBlock(reader); exitCode != 0) return exitCode;
  if (options.json) {
    const std::string note = shortBlockNote(reader.frameBytes(), reader.channelCount());
    if (!note.empty()) complain(note);
    const auto entries = readChannels(reader, options.range);
    return print(stdout, formatJson(kBlockName, reader.frameBytes(), entries)) ? EXIT_SUCCESS : 1;
  }
  const int columns = outputScreenSize().value_or(kFallbackScreen).columns;
  ChangeTracker tracker;
  const auto lines = viewLines(reader, options, tracker, columns, false);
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
