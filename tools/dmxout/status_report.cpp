#include "tools/dmxout/status_report.h"

#include <cstdio>

StatusReport::StatusReport(Clock& clock, std::chrono::seconds interval)
    : clock(clock),
      interval(interval),
      next(interval.count() > 0 ? clock.now() + interval : Clock::TimePoint::max()) {}

void StatusReport::frameRead(const Universe& slots) {
  if (interval.count() == 0) return;  // no line will ever tell of it
  ++frames;
  if (previous && *previous != slots) {
    changedSlots = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) changedSlots += (*previous)[i] != slots[i];
    lastChange = clock.now();
  }
  previous = slots;
}

void StatusReport::frameSent(std::size_t destination) {
  if (sent.size() <= destination) sent.resize(destination + 1);
  ++sent[destination];
}

std::string StatusReport::changeText() const {
  if (!lastChange) return "no change yet";
  const double seconds = std::chrono::duration<double>(clock.now() - *lastChange).count();
  char text[64];
  (void)std::snprintf(text, sizeof text, "last change %.1f s ago (%zu slot%s)", seconds,
                      changedSlots, changedSlots == 1 ? "" : "s");
  return text;
}

void StatusReport::print(StatusOutput& status, const std::vector<LinkState>& links) {
  std::string line = "status: " + std::to_string(frames) + " frames; " + changeText();
  for (std::size_t i = 0; i < links.size(); ++i) {
    const std::uint64_t count = i < sent.size() ? sent[i] : 0;
    line += "; " + links[i].name + ": " +
            (links[i].connected ? std::to_string(count) + " sent" : "retrying");
  }
  status.say(line);
  next = clock.now() + interval;
}
