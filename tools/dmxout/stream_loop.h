#pragma once

#include <atomic>
#include <string>

#include "tools/dmxout/clock.h"
#include "tools/dmxout/dmx_sender.h"
#include "tools/dmxout/frame_source.h"
#include "tools/dmxout/options.h"

// Where the loop's status lines and errors go, one line each, without a newline.
class StatusOutput {
 public:
  StatusOutput() = default;
  virtual ~StatusOutput() = default;
  StatusOutput(const StatusOutput&) = delete;
  StatusOutput& operator=(const StatusOutput&) = delete;

  virtual void say(const std::string& line) = 0;
};

struct StreamParts {
  FrameSource& source;
  DmxSender& sender;
  Clock& clock;
  StatusOutput& status;
  // Set from a signal handler to end the loop.
  const std::atomic<bool>& stop;
};

// Waits for the shared block, then reads it and sends the whole universe at options.rate frames
// a second, unchanged frames too, until stop is set. A lost or unreachable daemon is asked again
// after reconnectDelay, and each outage is reported once. Answers the exit code: 0 after a stop,
// 1 when the block cannot be used (after saying why).
int streamFrames(const Options& options, const StreamParts& parts);
