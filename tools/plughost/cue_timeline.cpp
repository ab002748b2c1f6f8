/*
 * Lays a cue out as segments per channel and tells, refresh by refresh, which levels to send.
 * sendsAt remembers what it sent last, so call it with k rising by one from 0.
 */
#include "tools/plughost/cue_timeline.h"

#include <algorithm>
#include <cmath>

namespace {

// The changes ordered by start time; changes that start together keep their line order.
std::vector<CueChange> inStartOrder(const Cue& cue) {
  std::vector<CueChange> ordered = cue.changes;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const CueChange& a, const CueChange& b) { return a.startMs < b.startMs; });
  return ordered;
}

}  // namespace

double CueTimeline::Segment::levelAt(double ms) const {
  // Also keeps a jump from dividing by zero below. A fade from 0 to 1 over 1000 ms is at 0.25
  // after 250 ms.
  if (fadeMs <= 0.0 || ms >= startMs + fadeMs) return to;
  return from + (to - from) * (ms - startMs) / fadeMs;
}

CueTimeline::CueTimeline(const Cue& cue, int refreshRate, const StartLevel& startLevel)
    : rate(refreshRate) {
  double endMs = 0.0;
  for (const CueChange& change : inStartOrder(cue)) {
    const double start = change.startMs;
    const double fade = change.fadeMs;
    endMs = std::max(endMs, start + fade);
    for (int number = change.firstChannel; number <= change.lastChannel; ++number) {
      std::vector<Segment>& segments = channels[number].segments;
      const double first = startLevel ? startLevel(number) : 0.0;
      // A change that cuts into a fade goes on from the level reached: 0.4 when a 1000 ms fade
      // from 0 to 1 is cut after 400 ms.
      const double from = segments.empty() ? first : segments.back().levelAt(start);
      segments.push_back({start, fade, from, change.level});
    }
  }
  // Rounded up so the last refresh reaches the final levels: 1000 ms at 44 gives 45.
  refreshes = static_cast<std::uint64_t>(std::ceil(endMs * rate / 1000.0)) + 1;
}

double CueTimeline::refreshTimeMs(std::uint64_t k) const {
  return static_cast<double>(k) * 1000.0 / rate;
}

std::vector<CueTimeline::Send> CueTimeline::sendsAt(std::uint64_t k) {
  const double now = refreshTimeMs(k);
  // Lies before 0, so a change at 0 ms counts as just started.
  const double previous = k == 0 ? -1.0 : refreshTimeMs(k - 1);
  std::vector<Send> sends;
  for (auto& [number, channel] : channels) {
    // The segment in force now is the last one that has started.
    const auto after =
        std::upper_bound(channel.segments.begin(), channel.segments.end(), now,
                         [](double ms, const Segment& segment) { return ms < segment.startMs; });
    if (after == channel.segments.begin()) continue;
    const Segment& current = *std::prev(after);
    // Segments are in start order: when any started since the previous refresh, this one did.
    const bool startedSincePrevious = current.startMs > previous;
    const auto level = static_cast<float>(current.levelAt(now));
    // A repeated level is sent again only when a change asked for it.
    if (channel.sent && level == channel.lastSent && !startedSincePrevious) continue;
    channel.sent = true;
    channel.lastSent = level;
    sends.push_back({number, level});
  }
  return sends;
}
