/*
 * Gathers counts while frames flow and turns them into text only when a line is printed.
 * blockFound and frameRead update one record per universe, frameSent one count per destination,
 * and print combines both with the link states handed to it. Universes and destinations are
 * addressed by position in the caller's lists, not by number or name, so those orders must stay
 * the same for the whole run.
 */
#include "tools/dmxout/status_report.h"

#include <cstdio>

#include "bridge/universe_blocks.h"

// started must stay declared before next in the class, since next is computed from it.
StatusReport::StatusReport(Clock& clock, std::chrono::seconds interval,
                           std::span<const unsigned> universes, std::string master)
    : clock(clock),
      interval(interval),
      started(clock.now()),
      next(interval.count() > 0 ? started + interval : Clock::TimePoint::max()),
      master(std::move(master)) {
  for (const unsigned universe : universes) {
    UniverseRecord record;
    record.universe = universe;
    this->universes.push_back(record);
  }
}

void StatusReport::blockFound(std::size_t universe) { universes[universe].blockFound = true; }

void StatusReport::frameRead(std::size_t universe, const Universe& slots) {
  if (interval.count() == 0) return;  // no line will ever tell of it
  UniverseRecord& record = universes[universe];
  ++record.frames;
  // The first frame has nothing to be compared with and is no change. A repeated frame leaves the
  // time and the count alone: when 10, 20 becomes 15, 20 and stays there, the line keeps saying 1
  // slot.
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
  // Grows on demand, with zeros for the destinations before: a first send to index 2 gives 0, 0,
  // 1.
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

// "still waiting for the shared block "dmx512map_ruk" after 5 s" for the one universe, "... for
// its block ..." among several.
std::string StatusReport::waitingText(const UniverseRecord& record, bool alone) const {
  // Cut to whole seconds, so 5.9 s reads as 5.
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(clock.now() - started).count();
  return std::string("still waiting for ") + (alone ? "the shared block" : "its block") + " \"" +
         universeBlockName(record.universe) + "\" after " + std::to_string(seconds) + " s";
}

std::string StatusReport::universeText(const UniverseRecord& record) const {
  if (!record.blockFound) return waitingText(record, false);
  if (record.frames == 0) return "no frame yet";
  return std::to_string(record.frames) + " frames; " + changeText(record);
}

std::string StatusReport::linksText(const std::vector<LinkState>& links) const {
  std::string text;
  for (std::size_t i = 0; i < links.size(); ++i) {
    const LinkState& link = links[i];
    if (!text.empty()) text += "; ";
    text += link.name + ": ";
    switch (link.phase) {
      case LinkState::Phase::waiting: text += "waits for a block"; break;
      case LinkState::Phase::retrying: text += "retrying"; break;
      case LinkState::Phase::connected:
        // sent reaches only up to the highest index sent to so far; links beyond it read as 0.
        text += std::to_string(i < sent.size() ? sent[i] : 0) + " sent";
        if (!link.routeNote.empty()) text += ", but " + link.routeNote;
        break;
    }
  }
  return text;
}

void StatusReport::print(StatusOutput& status, const std::vector<LinkState>& links) {
  const std::string masterText = "master " + master;
  if (universes.size() == 1) {
    const UniverseRecord& only = universes.front();
    std::string line = "status: ";
    line += only.blockFound ? std::to_string(only.frames) + " frames; " + changeText(only)
                            : waitingText(only, true);
    line += "; " + masterText;
    if (!links.empty()) line += "; " + linksText(links);
    status.say(line);
  } else {
    // An empty list also comes here and gives just the master line.
    for (const UniverseRecord& record : universes) {
      status.say("status: universe " + std::to_string(record.universe) + ": " +
                 universeText(record));
    }
    status.say("status: " + masterText + (links.empty() ? "" : "; " + linksText(links)));
  }
  // Counted from now, not from the time that was due, so a late line is not followed by extra ones
  // to catch up.
  next = clock.now() + interval;
}
