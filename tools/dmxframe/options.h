#pragma once

#include <string_view>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/dmxframe/frame_format.h"

// dmxframe's command line, read.
struct DmxframeOptions {
  GridValues values = GridValues::dmx;
  bool json = false;
  bool watch = false;
  bool bars = false;   // one bar per channel of range instead of the grid
  ChannelRange range;  // from --channels, or from --bars
};

struct ParsedDmxframeOptions {
  DmxframeOptions options;
  CommandLineOutcome outcome;  // proceed with options only when outcome.proceed
};

// args without the program's name.
ParsedDmxframeOptions parseDmxframeOptions(const std::vector<std::string_view>& args);
