#include "tools/dmxframe/frame_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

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
  const int length = std::snprintf(piece, sizeof piece, format, args...);
  if (length > 0) out.append(piece, std::min(static_cast<std::size_t>(length), sizeof piece - 1));
}

struct GridShape {
  std::size_t perRow;
  int width;
};

constexpr GridShape shapeOf(GridValues values) {
  return values == GridValues::dmx ? GridShape{16, 4} : GridShape{8, 9};
}

}  // namespace

std::optional<ChannelRange> parseChannelRange(std::string_view text) {
  const std::size_t dash = text.find('-');
  const auto first = parseChannel(text.substr(0, dash));
  const auto last = dash == std::string_view::npos ? first : parseChannel(text.substr(dash + 1));
  if (!first || !last || *first > *last) return std::nullopt;
  return ChannelRange{*first, *last};
}

std::vector<ChannelEntry> readChannels(const FrameReader& reader, ChannelRange range) {
  std::vector<ChannelEntry> entries;
  const std::size_t last = std::min(range.last, reader.channelCount());
  for (std::size_t channel = range.first; channel <= last; ++channel) {
    entries.push_back({channel, reader.channel(channel - 1)});
  }
  return entries;
}

std::string formatGrid(std::string_view name, std::size_t frameBytes,
                       const std::vector<ChannelEntry>& entries, GridValues values) {
  const GridShape shape = shapeOf(values);
  std::string out(name);
  append(out, ", %zu bytes\n  ch", frameBytes);
  for (std::size_t column = 0; column < shape.perRow; ++column) {
    // Appended rather than "+" + to_string(...): GCC 12 warns wrongly (-Wrestrict) about a
    // literal added to a temporary string at -O2 and above, which breaks the release build.
    std::string label = "+";
    label += std::to_string(column);
    append(out, "%*s", shape.width, label.c_str());
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i % shape.perRow == 0) append(out, "\n%4zu", entries[i].channel);
    if (values == GridValues::dmx) {
      append(out, "%*d", shape.width, dmxValue(entries[i].entry));
    } else {
      append(out, "%*.9g", shape.width, static_cast<double>(entries[i].entry));
    }
  }
  out += '\n';
  return out;
}

std::string formatJson(std::string_view name, std::size_t frameBytes,
                       const std::vector<ChannelEntry>& entries) {
  // The name is a fixed block name of plain characters: it needs no escaping.
  std::string out = R"({"name":")";
  out += name;
  append(out, R"(","bytes":%zu,"channels":[)", frameBytes);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i != 0) out += ',';
    append(out, R"({"channel":%zu,"raw":)", entries[i].channel);
    if (std::isfinite(entries[i].entry)) {
      append(out, "%.9g", static_cast<double>(entries[i].entry));
    } else {
      out += "null";
    }
    append(out, R"(,"dmx":%d})", dmxValue(entries[i].entry));
  }
  out += "]}\n";
  return out;
}

std::string shortBlockNote(std::size_t frameBytes, std::size_t channelsInBlock) {
  if (frameBytes >= kFrameBytes) return {};
  std::string note;
  append(note, "the block is %zu bytes, smaller than a %zu-byte frame: ", frameBytes, kFrameBytes);
  if (channelsInBlock == 0) {
    note += "it holds no channel";
  } else if (channelsInBlock == kChannelCount) {
    note += "it holds every channel";
  } else {
    append(note, "it holds channels 1-%zu only", channelsInBlock);
  }
  return note;
}
