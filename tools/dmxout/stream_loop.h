#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "tools/dmxout/clock.h"
#include "tools/dmxout/dmx_sender.h"
#include "tools/dmxout/frame_source.h"
#include "tools/dmxout/options.h"
#include "tools/dmxout/status_output.h"

// A sender and the universe number it is given.
struct Destination {
  DmxSender& sender;
  std::uint32_t universe;
};

struct StreamParts {
  FrameSource& source;
  std::span<const Destination> destinations;
  Clock& clock;
  StatusOutput& status;
  // Set from a signal handler to end the loop.
  const std::atomic<bool>& stop;
};

// Waits for the shared block, then reads it and sends the whole universe to every destination at
// options.rate frames a second, unchanged frames too, until stop is set. A destination that is
// lost or unreachable is asked again after reconnectDelay while the others go on, and each outage
// is reported once. Answers the exit code: 0 after a stop, 1 when the block cannot be used (after
// saying why).
int streamFrames(const Options& options, const StreamParts& parts);
