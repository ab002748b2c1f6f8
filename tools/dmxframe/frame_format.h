#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/dmx_frame.h"
#include "tools/dmxframe/frame_reader.h"

// The texts dmxframe prints. Channels are numbered as in DMX512, from 1 to 512; frameBytes is
// how many bytes of a frame the block holds (FrameReader::frameBytes).

struct ChannelRange {
  std::size_t first = 1;
  std::size_t last = kChannelCount;
};

// "A-B" or a single "A", with 1 <= A <= B <= 512; nothing for anything else.
std::optional<ChannelRange> parseChannelRange(std::string_view text);

struct ChannelEntry {
  std::size_t channel;
  float entry;
};

// The entries of the channels in range that lie inside the block.
std::vector<ChannelEntry> readChannels(const FrameReader& reader, ChannelRange range);

enum class GridValues { dmx, raw };

// Every float fits a raw column: the longest shortest form of a float, "-1.00000005e-38", has 15
// characters, and a column keeps one blank before it.
inline constexpr int kRawColumnWidth = 16;

// The first line of every view: the block's name and its frameBytes.
std::string blockTitle(std::string_view name, std::size_t frameBytes);

// The title, then the entries in rows, each row led by the number of its first channel under a
// header of column offsets: 16 DMX values or 4 raw floats to a row, so that a row fits 80
// columns. A raw float is written in the shortest form that reads back as the same float.
std::string formatGrid(std::string_view name, std::size_t frameBytes,
                       const std::vector<ChannelEntry>& entries, GridValues values);
// The lines of formatGrid, without their newlines.
std::vector<std::string> gridLines(std::string_view name, std::size_t frameBytes,
                                   const std::vector<ChannelEntry>& entries, GridValues values);

// Each line followed by a newline.
std::string joinLines(const std::vector<std::string>& lines);

// One line per channel: its number, its DMX value, a mark when it changed a moment ago, and a
// bar of its level that fills the rest of width columns. With escapes a changed channel's
// number and value are shown in reverse video as well. changed runs parallel to entries.
std::vector<std::string> formatBars(const std::vector<ChannelEntry>& entries,
                                    const std::vector<bool>& changed, std::size_t width,
                                    bool escapes);

// One JSON object on one line, "bytes" being frameBytes:
// {"name":..,"bytes":..,"channels":[{"channel":1,"raw":127.5,"dmx":127},..]}. A raw value that is
// not finite is written as null.
std::string formatJson(std::string_view name, std::size_t frameBytes,
                       const std::vector<ChannelEntry>& entries);

// Says that a block is smaller than a frame and which channels it holds; empty for a block of
// at least kFrameBytes.
std::string shortBlockNote(std::size_t frameBytes, std::size_t channelsInBlock);
