#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/dmxout/universe.h"

// What dmxout is told on its command line.

// OLA's range of source priorities and its default, the one olad gives a client that names none.
inline constexpr int kMinPriority = 0;
inline constexpr int kMaxPriority = 200;
inline constexpr int kDefaultPriority = 100;

// A whole DMX512 frame takes about 22.7 ms on the wire: at most 44 frames a second.
inline constexpr int kMaxRate = 44;

struct Options {
  std::uint32_t universe = 1;
  int rate = kMaxRate;  // frames a second, 1 to kMaxRate
  int priority = kDefaultPriority;
  WideChannels wide;
  bool blackoutOnExit = false;
};

// The outcome of reading the arguments: options to run with, a request for the usage text, or
// an error line (without the program's name) for a bad option.
struct ParsedOptions {
  std::optional<Options> options;
  bool help = false;
  std::string error;
};

// args are the arguments after the program's name.
ParsedOptions parseOptions(std::span<const std::string_view> args);

// The usage text, several lines, each ending in a newline.
extern const char kUsage[];
