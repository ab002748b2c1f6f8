#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command line of plughost, parsed. Channel numbers are 1-based, as parameter names show
// them; channel n is parameter index n - 1.

enum class Command { Info, Params, Set, Play, Process };

struct ChannelRange {
  int first = 1;  // inclusive
  int last = 1;   // inclusive
  friend bool operator==(const ChannelRange&, const ChannelRange&) = default;
};

// Channels first to last, both inclusive, at one level.
struct ChannelLevel {
  int first = 1;
  int last = 1;
  float level = 0.0F;
  friend bool operator==(const ChannelLevel&, const ChannelLevel&) = default;
};

struct Arguments {
  Command command = Command::Info;
  std::string plugin;  // a path, or a name to look for in the folders hosts search
  bool json = false;
  bool trace = false;
  int sampleRate = 44100;
  // params, set, play, process: start every channel at 0 instead of the level the block holds
  bool fromZero = false;
  // set, play: the universe to choose through the plug-in's Universe parameter
  std::optional<unsigned> universe;
  // params
  std::optional<ChannelRange> range;
  // set: in the order given
  std::vector<ChannelLevel> levels;
  bool display = false;
  // play
  std::string cueFile;
  int refreshRate = 44;
  bool fast = false;
  bool loop = false;
  // process
  int frames = 512;
  int blocks = 4;
  friend bool operator==(const Arguments&, const Arguments&) = default;
};

// Exit codes: 0 success, 1 a plug-in, library or file failed, 2 the command line is wrong, 130
// interrupted (Ctrl+C).
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

struct ParsedArguments {
  std::optional<Arguments> arguments;
  std::string error;   // one line without the program's name, set when arguments is empty
  std::string output;  // the help or version text asked for, set when arguments is empty
};

// args excludes the program name. --help (also after a command: that command's help) and
// --version give their text in output.
ParsedArguments parseArguments(const std::vector<std::string_view>& args);

// "A-B" or a single channel "N", both 1-based; first must not exceed last. On failure reason
// says why ("'5-1' runs backwards (write 1-5)").
std::optional<ChannelRange> parseChannelRange(std::string_view text, std::string& reason);

// "CH=LEVEL" or "A-B=LEVEL", with channels from 1 and LEVEL in one of the forms of
// level_text.h. On failure error says why.
std::optional<ChannelLevel> parseChannelLevel(std::string_view text, std::string& error);
