#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/universe.h"
#include "tools/dmxout/clock.h"

#include "tools/dmxout/status_output.h"

struct LinkState {
  std::string name;
  bool connected = false;
};

// The periodic status line of --verbose: how many frames went out, when the universe last
// changed, and where each destination stands, e.g.
//   status: 220 frames; last change 1.2 s ago (3 slots); olad: 220 sent; sACN to ...: retrying
class StatusReport {
 public:
  // interval 0 prints nothing.
  StatusReport(Clock& clock, std::chrono::seconds interval);

  // The time of the next line; TimePoint::max() when there is none.
  [[nodiscard]] Clock::TimePoint due() const noexcept { return next; }
  [[nodiscard]] bool isDue() const { return clock.now() >= next; }

  void frameRead(const Universe& slots);
  void frameSent(std::size_t destination);
  // Says the line and schedules the next one.
  void print(StatusOutput& status, const std::vector<LinkState>& links);

 private:
  [[nodiscard]] std::string changeText() const;

  Clock& clock;
  std::chrono::seconds interval;
  Clock::TimePoint next;
  std::uint64_t frames = 0;
  std::vector<std::uint64_t> sent;
  std::optional<Universe> previous;
  std::optional<Clock::TimePoint> lastChange;
  std::size_t changedSlots = 0;
};
