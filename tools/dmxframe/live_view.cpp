#include "tools/dmxframe/live_view.h"

#include <algorithm>

namespace {

// The length of the escape sequence (ESC [ ... letter) at line[at], or 0 where none starts.
std::size_t escapeLength(const std::string& line, std::size_t at) {
  if (line[at] != '\x1b') return 0;
  const std::size_t end = line.find_first_of("ABCDHJKfhlm", at);
  return (end == std::string::npos ? line.size() : end + 1) - at;
}

std::size_t visibleWidth(const std::string& line) {
  std::size_t visible = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const std::size_t escape = escapeLength(line, i);
    if (escape > 0) {
      i += escape - 1;
    } else {
      ++visible;
    }
  }
  return visible;
}

// word cut into pieces of columns visible characters, the last one perhaps shorter.
std::vector<std::string> piecesOf(const std::string& word, std::size_t columns) {
  std::vector<std::string> pieces(1);
  std::size_t visible = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const std::size_t escape = escapeLength(word, i);
    if (escape > 0) {
      pieces.back().append(word, i, escape);
      i += escape - 1;
      continue;
    }
    if (visible == columns) {
      pieces.emplace_back();
      visible = 0;
    }
    pieces.back() += word[i];
    ++visible;
  }
  return pieces;
}

// The words of line, blanks dropped; with keepOptions an option ("--bars") stays together with
// the word after it, its argument, so that a hint is not broken between the two.
std::vector<std::string> unitsOf(const std::string& line, bool keepOptions = true) {
  std::vector<std::string> units;
  bool glue = false;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) {
      const std::string word = line.substr(at, end - at);
      if (glue) {
        units.back() += ' ' + word;
        glue = false;
      } else {
        units.push_back(word);
        glue = keepOptions && word.starts_with("--");
      }
    }
    at = end + 1;
  }
  return units;
}

// "... N more lines: " and the hint on one line, or where that is too wide, each wrapped on lines
// of their own, so that the hint's option is not broken apart from its argument when it fits.
std::vector<std::string> leftOutNote(const std::string& count, const std::string& hint,
                                     std::size_t columns) {
  const std::string counted = "... " + count + " more lines:";
  const std::string whole = counted + " " + hint;
  if (visibleWidth(whole) <= columns) return {whole};
  std::vector<std::string> note = wrapToWidth(counted, columns);
  for (std::string& line : wrapToWidth(hint, columns)) note.push_back(std::move(line));
  return note;
}

}  // namespace

std::vector<std::string> wrapToWidth(const std::string& line, std::size_t columns) {
  columns = std::max<std::size_t>(columns, 1);
  if (visibleWidth(line) <= columns) return {line};
  std::vector<std::string> lines;
  std::string current;
  const auto place = [&](const std::string& unit) {
    const std::size_t width = visibleWidth(unit);
    if (!current.empty() && visibleWidth(current) + 1 + width <= columns) {
      current += ' ' + unit;
      return;
    }
    if (!current.empty()) lines.push_back(std::move(current));
    std::vector<std::string> pieces = piecesOf(unit, columns);
    current = std::move(pieces.back());
    pieces.pop_back();
    for (std::string& piece : pieces) lines.push_back(std::move(piece));
  };
  for (const std::string& unit : unitsOf(line)) {
    // An option and its argument that do not fit a line together go as two words.
    if (visibleWidth(unit) > columns && unit.find(' ') != std::string::npos) {
      for (const std::string& word : unitsOf(unit, false)) place(word);
    } else {
      place(unit);
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  if (lines.empty()) lines.emplace_back();
  return lines;
}

std::vector<std::string> fitToScreen(const std::vector<std::string>& lines, ScreenSize size,
                                     const std::string& fewerLines) {
  const auto columns = static_cast<std::size_t>(std::max(size.columns, 1));
  const auto rows = static_cast<std::size_t>(std::max(size.rows, 1));
  std::vector<std::string> fitted;
  for (const std::string& line : lines) {
    for (std::string& piece : wrapToWidth(line, columns)) fitted.push_back(std::move(piece));
  }
  if (fitted.size() <= rows) return fitted;
  // The note takes as many rows as it needs once wrapped, and hides that many more lines.
  for (std::size_t noteRows = 1;; ++noteRows) {
    const std::size_t shown = rows - noteRows;
    std::vector<std::string> note =
        leftOutNote(std::to_string(fitted.size() - shown), fewerLines, columns);
    if (note.size() <= noteRows || noteRows == rows) {
      note.resize(std::min(note.size(), noteRows));
      fitted.resize(shown);
      fitted.insert(fitted.end(), note.begin(), note.end());
      return fitted;
    }
  }
}

std::string inPlaceText(const std::vector<std::string>& lines) {
  std::string text = "\x1b[H";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) text += '\n';
    text += lines[i];
    text += "\x1b[K";
  }
  return text + "\x1b[J";
}

std::string LiveView::refresh(const std::vector<std::string>& lines) {
  if (drawing == Drawing::inPlace) return inPlaceText(lines);
  if (lastPlain == lines) return {};
  lastPlain = lines;
  return joinLines(lines) + "\n";
}

std::vector<bool> ChangeTracker::update(const std::vector<ChannelEntry>& entries,
                                        Clock::time_point now) {
  std::vector<bool> changed;
  for (const ChannelEntry& entry : entries) {
    Seen& channel = seen[std::min(entry.channel, kChannelCount)];
    const int dmx = entry.dmx;
    if (channel.dmx >= 0 && dmx != channel.dmx) channel.changedAt = now;
    channel.dmx = dmx;
    changed.push_back(channel.changedAt && now - *channel.changedAt < kHighlight);
  }
  return changed;
}
