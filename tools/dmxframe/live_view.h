#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tools/dmxframe/frame_format.h"
#include "tools/dmxframe/terminal.h"

// The parts of dmxframe --watch that decide what reaches the screen, kept apart from the clock
// and the terminal so that tests can drive them.

// The size assumed for a terminal that does not tell its own.
inline constexpr ScreenSize kFallbackScreen{80, 24};

// line broken into lines of at most columns visible characters (escape sequences take no room):
// as it is when it fits, or else word by word, an option kept on the line of its argument where
// the two fit there, and a word cut only where it is longer than a line.
std::vector<std::string> wrapToWidth(const std::string& line, std::size_t columns);

// Lines fitted to a screen: each wrapped to size.columns, and at most size.rows of them; when they
// do not all fit, the last rows say how many more there are and what to do about it,
// "... 12 more lines: " followed by fewerLines (also wrapped), so a redraw never scrolls.
std::vector<std::string> fitToScreen(const std::vector<std::string>& lines, ScreenSize size,
                                     const std::string& fewerLines);

// Redraws lines in place: cursor home, each line overwritten and cleared to its end, the rest
// of the screen cleared below, and no newline after the last line.
std::string inPlaceText(const std::vector<std::string>& lines);

enum class Drawing {
  inPlace,  // a terminal that takes escape sequences: every refresh redraws the screen
  plain,    // anything else: each frame printed as plain lines, once, when it changes
};

class LiveView {
 public:
  explicit LiveView(Drawing drawing) : drawing(drawing) {}

  // What to write for one refresh showing lines; empty when there is nothing to write.
  std::string refresh(const std::vector<std::string>& lines);

 private:
  Drawing drawing;
  std::optional<std::vector<std::string>> lastPlain;  // none before the first plain frame
};

// Remembers each channel's DMX value and when it last changed, for the highlight of the bars.
class ChangeTracker {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a change stays highlighted.
  static constexpr std::chrono::milliseconds kHighlight{1000};

  // For each entry, whether its DMX value changed within kHighlight before now. The values first
  // seen are not changes.
  std::vector<bool> update(const std::vector<ChannelEntry>& entries, Clock::time_point now);

 private:
  struct Seen {
    int dmx = -1;                                // none yet
    std::optional<Clock::time_point> changedAt;  // none before its first change
  };
  std::vector<Seen> seen = std::vector<Seen>(kChannelCount + 1);
};
