#include "tools/dmxframe/live_view.h"

#include <algorithm>

namespace {

// line cut after columns visible characters; an escape sequence (ESC [ ... letter) is kept whole
// and counts for nothing.
std::string cutToWidth(const std::string& line, std::size_t columns) {
  std::string out;
  std::size_t visible = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b') {
      const std::size_t end = line.find_first_of("ABCDHJKfhlm", i);
      const std::size_t stop = end == std::string::npos ? line.size() : end + 1;
      out.append(line, i, stop - i);
      i = stop - 1;
      continue;
    }
    if (visible == columns) continue;
    out += line[i];
    ++visible;
  }
  return out;
}

}  // namespace

std::vector<std::string> fitToScreen(std::vector<std::string> lines, ScreenSize size) {
  const auto rows = static_cast<std::size_t>(std::max(size.rows, 1));
  if (lines.size() > rows) {
    const std::size_t hidden = lines.size() - (rows - 1);
    lines.resize(rows - 1);
    lines.push_back("... " + std::to_string(hidden) +
                    " more lines: choose fewer channels with --channels A-B");
  }
  const auto columns = static_cast<std::size_t>(std::max(size.columns, 1));
  for (std::string& line : lines) line = cutToWidth(line, columns);
  return lines;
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
    const int dmx = dmxValue(entry.entry);
    if (channel.dmx >= 0 && dmx != channel.dmx) channel.changedAt = now;
    channel.dmx = dmx;
    changed.push_back(channel.changedAt && now - *channel.changedAt < kHighlight);
  }
  return changed;
}
