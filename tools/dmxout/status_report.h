#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/common/universe.h"
#include "tools/dmxout/clock.h"

#include "tools/dmxout/status_output.h"

struct LinkState {
  enum class Phase {
    waiting,    // not asked yet: destinations are reached once a block is ready
    connected,  // frames go out to it
    retrying,   // unreachable or lost, and asked again later
  };
  std::string name;
  Phase phase = Phase::waiting;
  // Where its frames go astray, as its sender knows (DmxSender::routeNote); empty when nowhere.
  std::string routeNote{};
};

// The periodic status of --verbose: how many frames of each universe were read, when each last
// changed, the grand master, and where each destination stands. One universe takes one line,
// e.g.
//   status: 220 frames; last change 1.2 s ago (3 slots); master 100%; olad: 220 sent; sACN to
//   ...: retrying
// several take a line each and one for the destinations, whose counts are universes sent:
//   status: universe 1: 220 frames; last change 1.2 s ago (3 slots)
//   status: universe 2: still waiting for its block "dmx512map_ruk_2" after 5 s
//   status: master 100%; olad: 220 sent; sACN to ...: retrying
class StatusReport {
 public:
  // universes: the list's universes, which name the lines; master: the grand master's text.
  // interval 0 prints nothing.
  StatusReport(Clock& clock, std::chrono::seconds interval, std::span<const unsigned> universes,
               std::string master);

  // The time of the next line; TimePoint::max() when there is none.
  [[nodiscard]] Clock::TimePoint due() const noexcept { return next; }
  [[nodiscard]] bool isDue() const { return clock.now() >= next; }

  // The block of universe index of the list can be read from now on.
  void blockFound(std::size_t universe);
  // A frame of universe index of the list was read.
  void frameRead(std::size_t universe, const Universe& slots);
  // A universe went out to a destination.
  void frameSent(std::size_t destination);
  // Says the lines and schedules the next ones.
  void print(StatusOutput& status, const std::vector<LinkState>& links);

 private:
  struct UniverseRecord {
    unsigned universe = 0;
    bool blockFound = false;
    std::uint64_t frames = 0;
    std::optional<Universe> previous;
    std::optional<Clock::TimePoint> lastChange;
    std::size_t changedSlots = 0;
  };

  [[nodiscard]] std::string universeText(const UniverseRecord& record) const;
  [[nodiscard]] std::string waitingText(const UniverseRecord& record, bool alone) const;
  [[nodiscard]] std::string changeText(const UniverseRecord& record) const;
  [[nodiscard]] std::string linksText(const std::vector<LinkState>& links) const;

  Clock& clock;
  std::chrono::seconds interval;
  Clock::TimePoint started;
  Clock::TimePoint next;
  std::vector<UniverseRecord> universes;
  std::vector<std::uint64_t> sent;
  std::string master;
};
