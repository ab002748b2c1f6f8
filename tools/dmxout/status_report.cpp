#include "tools/dmxout/status_report.h"

#include <cstdio>

StatusReport::StatusReport(Clock& clock, std::chrono::seconds interval,
                           std::span<const unsigned> universes)
    : clock(clock),
      interval(interval),
      next(interval.count() > 0 ? clock.now() + interval : Clock::TimePoint::max()) {
  for (const unsigned universe : universes) {
    UniverseRecord record;
    record.universe = universe;
    this->universes.push_back(record);
  }
}

void StatusReport::frameRead(std::size_t universe, const Universe& slots) {
  if (interval.count() == 0) return;  // no line will ever tell of it
  UniverseRecord& record = universes[universe];
  ++record.frames;
  if (record.previous && *record.previous != slots) {
    record.changedSlots = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      record.changedSlots += (*record.previous)[i] != slots[i];
    }
    record.lastChange = clock.now();
  }
  record.previous = slots;
}

void StatusReport::frameSent(std::size_t destination) {
  if (sent.size() <= destination) sent.resize(destination + 1);
  ++sent[destination];
}

std::string StatusReport::changeText(const UniverseRecord& record) const {
  if (!record.lastChange) return "no change yet";
  const double seconds = std::chrono::duration<double>(clock.now() - *record.lastChange).count();
  char text[64];
  (void)std::snprintf(text, sizeof text, "last change %.1f s ago (%zu slot%s)", seconds,
                      record.changedSlots, record.changedSlots == 1 ? "" : "s");
  return text;
}

std::string StatusReport::universeText(const UniverseRecord& record) const {
  if (record.frames == 0) return "no frame yet";
  return std::to_string(record.frames) + " frames; " + changeText(record);
}

std::string StatusReport::linksText(const std::vector<LinkState>& links) const {
  std::string text;
  for (std::size_t i = 0; i < links.size(); ++i) {
    const std::uint64_t count = i < sent.size() ? sent[i] : 0;
    if (!text.empty()) text += "; ";
    text +=
        links[i].name + ": " + (links[i].connected ? std::to_string(count) + " sent" : "retrying");
  }
  return text;
}

void StatusReport::print(StatusOutput& status, const std::vector<LinkState>& links) {
  if (universes.size() == 1) {
    const UniverseRecord& only = universes.front();
    std::string line = "status: " + std::to_string(only.frames) + " frames; " + changeText(only);
    if (!links.empty()) line += "; " + linksText(links);
    status.say(line);
  } else {
    for (const UniverseRecord& record : universes) {
      status.say("status: universe " + std::to_string(record.universe) + ": " +
                 universeText(record));
    }
    status.say("status: " + linksText(links));
  }
  next = clock.now() + interval;
}
