#pragma once

#include <string_view>
#include <vector>

#include "bridge/universe_blocks.h"
#include "tools/common/command_line.h"
#include "tools/common/universe.h"
#include "tools/dmxframe/frame_format.h"

// dmxframe's command line, read.
struct DmxframeOptions {
  GridValues values = GridValues::dmx;
  bool json = false;
  bool watch = false;
  bool bars = false;                   // one bar per channel of range instead of the grid
  ChannelRange range;                  // from --channels, or from --bars
  unsigned universe = kFirstUniverse;  // whose block to read
  WideChannels wide;  // 16-bit channels: their pairs show the coarse and fine slots dmxout sends
};

struct ParsedDmxframeOptions {
  DmxframeOptions options;
  CommandLineOutcome outcome;  // proceed with options only when outcome.proceed
};

// args without the program's name.
ParsedDmxframeOptions parseDmxframeOptions(const std::vector<std::string_view>& args);
