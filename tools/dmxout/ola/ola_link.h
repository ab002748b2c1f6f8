#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/common/universe.h"

// The work with olad that may wait: connecting to it, asking it about the patch, writing frames
// to it. A stopped or busy olad holds every one of these calls, so OlaSender makes them on a
// thread of its own and the frame loop never waits for olad. OlaClientLink is the real one,
// through OLA's client library; tests use fakes. Every call comes from that one thread.
class OlaLink {
 public:
  // The number of output ports patched to each universe, in the order the sender has them.
  using Outputs = std::vector<unsigned>;

  // How an attempt to reach olad ended.
  struct Opened {
    enum class Outcome {
      open,     // connected, and olad answered the question about the patch
      refused,  // no connection: olad does not run, or refuses it
      silent,   // connected, but olad did not answer in time (stopped or busy)
    };
    Outcome outcome = Outcome::refused;
    // For open: olad's answer; nothing when it was an error.
    std::optional<Outputs> outputs;
  };

  OlaLink() = default;
  virtual ~OlaLink() = default;
  OlaLink(const OlaLink&) = delete;
  OlaLink& operator=(const OlaLink&) = delete;

  // Connects to olad and waits for its answer about the patch, for a few seconds at most, and no
  // longer once abandon is set. An open connection is closed first.
  virtual Opened open(const std::atomic<bool>& abandon) = 0;
  // Writes one universe to the open connection; false when it could not, which leaves the
  // connection to be closed.
  virtual bool send(std::uint32_t universe, int priority, const Universe& slots) = 0;
  // Takes in what olad has answered since, and asks about the patch again now and then, without
  // waiting; the output ports when a new answer came.
  virtual std::optional<Outputs> patchNews() = 0;
  virtual void close() = 0;
};
