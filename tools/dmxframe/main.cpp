// dmxframe: shows what the DMX plug-in has published into its shared block.
//
//   dmxframe [--raw] [--json] [--watch] [--channels A-B]
//
// Prints the channels as DMX values (0-255) in a grid, or the published floats with --raw, or a
// JSON object with --json; --channels limits the output to channels A to B; --watch redraws the
// grid at the DMX refresh rate until interrupted. Exits with 1 when the block does not exist or
// cannot be read, with 2 for wrong options.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "tools/dmxframe/frame_format.h"
#include "tools/dmxframe/frame_reader.h"

namespace {

constexpr const char kUsage[] =
    "usage: dmxframe [--raw] [--json] [--watch] [--channels A-B]\n"
    "  Shows the DMX frame the plug-in publishes in the shared block \"dmx512map_ruk\".\n"
    "  --raw           the published floats instead of DMX values (0-255)\n"
    "  --json          one JSON object with raw floats and DMX values\n"
    "  --watch         redraw the grid about 44 times a second until interrupted\n"
    "  --channels A-B  only channels A to B (1-512); a single A for one channel\n";

// A full DMX512 frame takes about 22.7 ms on the wire: 44 frames a second.
constexpr std::chrono::microseconds kRefreshPeriod{1000000 / 44};
// How many redraws pass between two looks at the block's name: about a second.
constexpr int kRedrawsPerLook = 44;

struct Options {
  GridValues values = GridValues::dmx;
  bool json = false;
  bool watch = false;
  ChannelRange range;
};

// Writes text whole to stream; false when it could not.
bool print(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

// One line on stderr, led by the program's name. Nothing is left to do if stderr fails.
void complain(const std::string& message) { (void)print(stderr, "dmxframe: " + message + "\n"); }

int usageError(const std::string& message) {
  complain(message);
  (void)print(stderr, kUsage);
  return 2;
}

// Fills options from the arguments; answers an exit code when the program should stop.
std::optional<int> parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--raw") {
      options.values = GridValues::raw;
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--watch") {
      options.watch = true;
    } else if (argument == "--channels") {
      if (++i == argc) return usageError("--channels needs a range such as 1-16");
      const auto range = parseChannelRange(argv[i]);
      if (!range) return usageError("channels must be A-B with 1 <= A <= B <= 512");
      options.range = *range;
    } else if (argument == "--help" || argument == "-h") {
      return print(stdout, kUsage) ? EXIT_SUCCESS : 1;
    } else {
      return usageError("unknown option " + std::string(argument));
    }
  }
  if (options.watch && options.json) return usageError("--watch draws the grid, not JSON");
  return std::nullopt;
}

// Answers 0 when the block could be read, or the exit code after saying why not.
int checkBlock(const FrameReader& reader) {
  const std::string blockName = kFrameMappingName;
  switch (reader.status()) {
    case BlockStatus::open: return 0;
    case BlockStatus::missing:
      complain("no shared block \"" + blockName +
               "\" exists (no plug-in instance has made it yet)");
      return 1;
    case BlockStatus::unreadable: break;
  }
  complain("cannot read the shared block \"" + blockName +
           "\": " + describeSystemError(reader.error()));
  return 1;
}

std::string render(const FrameReader& reader, const Options& options) {
  const auto entries = readChannels(reader, options.range);
  if (options.json) return formatJson(kFrameMappingName, reader.frameBytes(), entries);
  std::string text = formatGrid(kFrameMappingName, reader.frameBytes(), entries, options.values);
  const std::string note = shortBlockNote(reader.frameBytes(), reader.channelCount());
  if (!note.empty()) text += note + "\n";
  return text;
}

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int /*signal*/) { interrupted = 1; }

int watch(FrameReader& reader, const Options& options) {
  // Without the handlers an interrupt still ends the program, only less politely.
  (void)std::signal(SIGINT, onInterrupt);
  (void)std::signal(SIGTERM, onInterrupt);
  auto next = std::chrono::steady_clock::now();
  for (int redraw = 1; interrupted == 0; ++redraw) {
    // Another program may remove, replace or shrink the block: follow the name.
    if (redraw % kRedrawsPerLook == 0) {
      const std::string news = describeBlockChange(reader.followName(), kFrameMappingName);
      if (!news.empty()) complain(news);
    }
    // Cursor home and clear the screen, then the grid.
    if (!print(stdout, "\x1b[H\x1b[2J" + render(reader, options))) return 1;
    next += kRefreshPeriod;
    std::this_thread::sleep_until(next);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const auto exitCode = parseOptions(argc, argv, options)) return *exitCode;

  FrameReader reader;
  if (const int exitCode = checkBlock(reader); exitCode != 0) return exitCode;
  if (options.watch) return watch(reader, options);

  if (options.json) {
    const std::string note = shortBlockNote(reader.frameBytes(), reader.channelCount());
    if (!note.empty()) complain(note);
  }
  return print(stdout, render(reader, options)) ? EXIT_SUCCESS : 1;
}
