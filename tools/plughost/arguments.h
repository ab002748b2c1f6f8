#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command line of plughost, parsed. Channel numbers are 1-based, as parameter names show
// them; channel n is parameter index n - 1.

enum class Command { Help, Version, Info, Params, Set, Play, Process };

struct ChannelRange {
  int first = 1;  // inclusive
  int last = 1;   // inclusive
  friend bool operator==(const ChannelRange&, const ChannelRange&) = default;
};

struct ChannelLevel {
  int channel = 1;
  float level = 0.0F;
  friend bool operator==(const ChannelLevel&, const ChannelLevel&) = default;
};

struct Arguments {
  Command command = Command::Help;
  std::string plugin;
  bool json = false;
  bool trace = false;
  int sampleRate = 44100;
  // params
  std::optional<ChannelRange> range;
  // set
  std::vector<ChannelLevel> levels;
  bool display = false;
  // play
  std::string cueFile;
  int refreshRate = 44;
  bool fast = false;
  // process
  int frames = 512;
  int blocks = 4;
  friend bool operator==(const Arguments&, const Arguments&) = default;
};

// Exit codes: 0 success, 1 a plug-in, library or file failed, 2 the command line is wrong.
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct ParsedArguments {
  std::optional<Arguments> arguments;
  std::string error;  // one line, set when arguments is empty
};

// args excludes the program name.
ParsedArguments parseArguments(const std::vector<std::string_view>& args);

// "A-B" or a single channel "N", both 1-based; first must not exceed last.
std::optional<ChannelRange> parseChannelRange(std::string_view text);

// "CH=LEVEL" with CH from 1 and LEVEL from 0 to 1. On failure error says why.
std::optional<ChannelLevel> parseChannelLevel(std::string_view text, std::string& error);

// Bounds of a level in the user-facing syntax.
inline constexpr float kMinLevel = 0.0F;
inline constexpr float kMaxLevel = 1.0F;

extern const char kUsage[];
