#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/dmxout/clock.h"
#include "tools/dmxout/dmx_sender.h"
#include "tools/dmxout/frame_source.h"
#include "tools/dmxout/options.h"
#include "tools/dmxout/status_output.h"

// A universe of the list and the block its frames come from.
struct Feed {
  FrameSource& source;
  // Its number in the list, 1-64 (universe_blocks.h), which names its block in the lines.
  unsigned universe;
};

// A sender and the number it gives each universe of the feeds, in the feeds' order.
struct Destination {
  DmxSender& sender;
  std::vector<std::uint32_t> universes;
};

struct StreamParts {
  std::span<const Feed> feeds;
  std::span<const Destination> destinations;
  Clock& clock;
  StatusOutput& status;
  // Set from a signal handler to end the loop.
  const std::atomic<bool>& stop;
};

// Waits for the universes' blocks, then reads them and sends every universe whose block is ready
// to every destination at options.rate frames a second, unchanged frames too, until stop is set:
// at each frame all universes to one destination back to back, then its endFrame, then the next
// destination. A block that is missing is said once and looked for again while the other
// universes go on; destinations are reached once the first block is ready. A destination that is
// lost or unreachable is asked again after reconnectDelay while the others go on, and each outage
// is reported once. Answers the exit code: 0 after a stop, 1 when the one universe of a list of
// one has a block that cannot be used (after saying why); among several, such a universe waits
// like a missing one.
int streamFrames(const Options& options, const StreamParts& parts);
