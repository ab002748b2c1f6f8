#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A cue: timed level changes for channels, one per line:
//
//   TIME_MS  CHANNEL[-LAST]  LEVEL  [FADE_MS]
//
// TIME_MS is when the change starts, in whole milliseconds from the start of the cue. CHANNEL is
// a 1-based channel number, CHANNEL-LAST a range of them. LEVEL is the new level in one of the
// forms of level_text.h (0.5, 50%, @128). FADE_MS, when given and not 0, makes the level glide
// there in a straight line over that many milliseconds, from the level the channel has when the
// change starts (the player says what each channel starts the cue at); without it the level
// jumps. '#' starts a comment that runs to the end of the line;
// blank lines are ignored. Lines need not be in time order: changes that start at the same time
// apply in the order of their lines.

inline constexpr std::uint32_t kMaxCueTimeMs = 24U * 60U * 60U * 1000U;

struct CueChange {
  std::uint32_t startMs = 0;
  int firstChannel = 1;
  int lastChannel = 1;
  float level = 0.0F;
  std::uint32_t fadeMs = 0;
  int line = 0;  // in the cue file, for error texts
  friend bool operator==(const CueChange&, const CueChange&) = default;
};

struct Cue {
  std::string name;                // the file it came from, for error texts
  std::vector<CueChange> changes;  // in the order of their lines
};

// Parses a cue text. On failure error holds "NAME:LINE: reason".
std::optional<Cue> parseCue(std::string_view text, const std::string& name, std::string& error);

// Reads and parses a cue file.
std::optional<Cue> readCueFile(const std::string& path, std::string& error);

// The first change that names a channel above highestChannel, or null.
const CueChange* firstChangeAbove(const Cue& cue, int highestChannel);
