/*
 * Turns a DMX frame into the texts of the grid, bar and JSON views, and parses the channel range
 * that limits them. readChannels is the hinge: it copies the frame out of a FrameReader and yields
 * ChannelEntry rows, and gridLines, formatBars and formatJson work on those rows without touching
 * the shared block. No state is kept between calls. Channel numbers count from 1, while arrays and
 * WideChannels are indexed from 0.
 */
#include "tools/dmxframe/frame_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "tools/common/json_number.h"

namespace {

// from_chars takes no blanks and no plus sign, and the end check rejects trailing text, so "+5", "
// 5", "5x" and "" fail, as do 0, 513 and a number too large for size_t.
std::optional<std::size_t> parseChannel(std::string_view text) {
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (number < 1 || number > kChannelCount) return std::nullopt;
  return number;
}

template <typename... Args>
void append(std::string& out, const char* format, Args... args) {
  char piece[64];
  // snprintf returns the length the full text would have, so the clamp keeps append inside the
  // buffer and cuts a piece after 63 characters. Text of unknown length, such as a block's name,
  // must be added without this function.
  const int length = std::snprintf(piece, sizeof piece, format, args...);
  if (length > 0) out.append(piece, std::min(static_cast<std::size_t>(length), sizeof piece - 1));
}

// The shortest text that reads back as the same float: "127.5", "31.365", "nan", "-inf".
std::string shortestText(float entry) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, entry);
  return {text, result.ptr};
}

struct GridShape {
  std::size_t perRow;  // the most channels a row holds
  int width;           // of each column
};

constexpr GridShape shapeOf(GridValues values) {
  // Either full row takes 68 columns with its lead: 16 * 4 + 4 and 4 * 16 + 4.
  return values == GridValues::dmx ? GridShape{16, 4} : GridShape{4, kRawColumnWidth};
}

// The channel number that leads each row: "%4zu".
constexpr int kRowLead = 4;

// "1+2, 3+4": each wide channel with its fine slot.
std::string pairsText(const WideChannels& wide) {
  std::string text;
  // Stops at channel 511, since 512 has no next slot for a fine byte.
  for (std::size_t i = 0; i + 1 < kChannelCount; ++i) {
    if (!wide.test(i)) continue;
    if (!text.empty()) text += ", ";
    append(text, "%zu+%zu", i + 1, i + 2);
  }
  return text;
}

}  // namespace

std::optional<ChannelRange> parseChannelRange(std::string_view text) {
  // Without a dash, A stands for A-A. Only the first dash splits: "1-2-3" leaves "2-3" and "5-"
  // leaves an empty text, and parseChannel rejects both.
  const std::size_t dash = text.find('-');
  const auto first = parseChannel(text.substr(0, dash));
  const auto last = dash == std::string_view::npos ? first : parseChannel(text.substr(dash + 1));
  if (!first || !last || *first > *last) return std::nullopt;
  return ChannelRange{*first, *last};
}

std::vector<ChannelEntry> readChannels(const FrameReader& reader, ChannelRange range,
                                       const WideChannels& wide) {
  // The slots of a wide pair come from its first channel, which may lie outside the range.
  std::array<float, kChannelCount> frame{};
  // Each value is taken from the block once, so the raw float and the slot of an entry agree even
  // while a plug-in writes. Channels past a short block stay 0.
  for (std::size_t i = 0; i < reader.channelCount(); ++i) frame[i] = reader.channel(i);
  const Universe slots = toUniverse(frame, wide);
  std::vector<ChannelEntry> entries;
  // In a block of 7 channels the range 5-10 yields 5, 6 and 7, and 8-10 yields nothing.
  // range.first must be at least 1, or channel - 1 wraps.
  const std::size_t last = std::min(range.last, reader.channelCount());
  for (std::size_t channel = range.first; channel <= last; ++channel) {
    entries.push_back({channel, frame[channel - 1], slots[channel - 1]});
  }
  return entries;
}

std::string blockTitle(std::string_view name, unsigned universe, std::size_t frameBytes) {
  std::string title(name);
  append(title, " (universe %u), %zu bytes", universe, frameBytes);
  return title;
}

std::string widePairsLine(const WideChannels& wide) {
  return "16-bit channels as dmxout --wide sends them, coarse+fine: " + pairsText(wide);
}

std::size_t gridChannelsPerRow(GridValues values, int columns) {
  const GridShape shape = shapeOf(values);
  // Halved until the row fits: in 50 columns, 16 DMX values need 68 and 8 need 36, so 8 is the
  // answer. The loop ends at 1 even where that is too wide.
  std::size_t perRow = shape.perRow;
  while (perRow > 1 && kRowLead + static_cast<int>(perRow) * shape.width > columns) perRow /= 2;
  return perRow;
}

int gridRowMinimum(GridValues values) { return kRowLead + shapeOf(values).width; }

std::vector<std::string> gridLines(const std::vector<ChannelEntry>& entries, GridValues values,
                                   std::size_t perRow) {
  const GridShape shape = shapeOf(values);
  // Zero would make i % perRow divide by zero.
  perRow = std::max<std::size_t>(perRow, 1);
  // As wide as kRowLead, so that the offsets stand over their columns: under +3 in the row led by
  // 17 stands channel 20.
  std::vector<std::string> lines{"  ch"};
  for (std::size_t column = 0; column < perRow; ++column) {
    // Appended rather than "+" + to_string(...): GCC 12 warns wrongly (-Wrestrict) about a
    // literal added to a temporary string at -O2 and above, which breaks the release build.
    std::string label = "+";
    label += std::to_string(column);
    append(lines.back(), "%*s", shape.width, label.c_str());
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i % perRow == 0) {
      lines.emplace_back();
      append(lines.back(), "%4zu", entries[i].channel);
    }
    if (values == GridValues::dmx) {
      append(lines.back(), "%*d", shape.width, entries[i].dmx);
    } else {
      append(lines.back(), "%*s", shape.width, shortestText(entries[i].entry).c_str());
    }
  }
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::vector<std::string> formatBars(const std::vector<ChannelEntry>& entries,
                                    const std::vector<bool>& changed, std::size_t width,
                                    bool escapes) {
  // "  12 255* [#####     ]": number, value, change mark, and the bar between brackets.
  constexpr std::size_t kLead = 12;
  // Guards the unsigned subtraction, which would wrap for a width under 12.
  const bool withBar = width >= kLead;
  const std::size_t barWidth = withBar ? width - kLead : 0;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int dmx = entries[i].dmx;
    const bool recent = i < changed.size() && changed[i];
    std::string line;
    if (recent && escapes) line += "\x1b[7m";
    append(line, "%4zu %3d", entries[i].channel, dmx);
    if (recent && escapes) line += "\x1b[0m";
    line += recent ? '*' : ' ';
    if (withBar) {
      line += " [";
      // Multiplied before dividing, and rounded down: at width 22 the bar has 10 cells, 127 fills
      // 1270 / 255 = 4 of them, and 25 fills none.
      const std::size_t filled = barWidth * static_cast<std::size_t>(dmx) / 255;
      line.append(filled, '#').append(barWidth - filled, ' ') += ']';
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string formatJson(std::string_view name, unsigned universe, std::size_t frameBytes,
                       const std::vector<ChannelEntry>& entries, const WideChannels& wide) {
  // ordered_json keeps the order of insertion, so "wide" has to be set before "channels".
  nlohmann::ordered_json channels = nlohmann::ordered_json::array();
  for (const ChannelEntry& entry : entries) {
    channels.push_back(
        {{"channel", entry.channel}, {"raw", jsonNumber(entry.entry)}, {"dmx", entry.dmx}});
  }
  nlohmann::ordered_json frame = {{"name", name}, {"universe", universe}, {"bytes", frameBytes}};
  if (wide.any()) {
    nlohmann::ordered_json coarse = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < kChannelCount; ++i) {
      if (wide.test(i)) coarse.push_back(i + 1);
    }
    frame["wide"] = coarse;
  }
  frame["channels"] = channels;
  return frame.dump() + "\n";
}

std::string shortBlockNote(std::size_t frameBytes, std::size_t channelsInBlock) {
  if (frameBytes >= kFrameBytes) return {};
  std::string note;
  // The fixed text takes 49 of the 63 characters append keeps, which leaves 14 for the two
  // numbers.
  append(note, "the block is %zu bytes, smaller than a %zu-byte frame: ", frameBytes, kFrameBytes);
  if (channelsInBlock == 0) {
    note += "it holds no channel";
  } else if (channelsInBlock == kChannelCount) {
    note += "it holds every channel";
  } else if (channelsInBlock == 1) {
    note += "it holds channel 1 only";
  } else {
    append(note, "it holds channels 1-%zu only", channelsInBlock);
  }
  return note;
}
