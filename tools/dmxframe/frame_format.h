#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/dmx_frame.h"
#include "tools/common/universe.h"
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
  float entry;  // as published
  int dmx;      // the slot dmxout sends for the channel, 0-255
};

// The entries of the channels in range that lie inside the block, each with the slot dmxout
// sends for it: its DMX value, or for the channels of a 16-bit pair of wide the coarse or the
// fine byte of the pair's first channel.
std::vector<ChannelEntry> readChannels(const FrameReader& reader, ChannelRange range,
                                       const WideChannels& wide = {});

enum class GridValues { dmx, raw };

// Every float fits a raw column: the longest shortest form of a float, "-1.00000005e-38", has 15
// characters, and a column keeps one blank before it.
inline constexpr int kRawColumnWidth = 16;

// The first line of every view: the block's name, its universe and its frameBytes.
std::string blockTitle(std::string_view name, unsigned universe, std::size_t frameBytes);

// The line under the title of a view of the slots of wide: which channels pair up.
std::string widePairsLine(const WideChannels& wide);

// How many channels a grid row holds in columns: 16 DMX values or 4 raw floats, so that a row
// fits 80 columns, or in a narrower window the most of 8, 4, 2 or 1 that fits there (at least 1).
std::size_t gridChannelsPerRow(GridValues values, int columns);

// The columns a grid row of one channel needs.
int gridRowMinimum(GridValues values);

// The entries in rows, each row led by the number of its first channel under a header of column
// offsets, perRow channels to a row. A raw float is written in the shortest form that reads back
// as the same float.
std::vector<std::string> gridLines(const std::vector<ChannelEntry>& entries, GridValues values,
                                   std::size_t perRow);

// Each line followed by a newline.
std::string joinLines(const std::vector<std::string>& lines);

// The columns a bar line needs at least: its channel's number, value and mark, without a bar.
inline constexpr int kBarLineMinimum = 9;

// One line per channel: its number, its DMX value, a mark when it changed a moment ago, and a
// bar of its level that fills the rest of width columns (no bar where fewer than 12 are left).
// With escapes a changed channel's number and value are shown in reverse video as well. changed
// runs parallel to entries.
std::vector<std::string> formatBars(const std::vector<ChannelEntry>& entries,
                                    const std::vector<bool>& changed, std::size_t width,
                                    bool escapes);

// One JSON object on one line, "bytes" being frameBytes:
// {"name":..,"universe":..,"bytes":..,"channels":[{"channel":1,"raw":127.5,"dmx":127},..]}, with
// "wide":[CH,..] before the channels when wide names any. A raw value that is not finite is
// written as null.
std::string formatJson(std::string_view name, unsigned universe, std::size_t frameBytes,
                       const std::vector<ChannelEntry>& entries, const WideChannels& wide = {});

// Says that a block is smaller than a frame and which channels it holds; empty for a block of
// at least kFrameBytes.
std::string shortBlockNote(std::size_t frameBytes, std::size_t channelsInBlock);
