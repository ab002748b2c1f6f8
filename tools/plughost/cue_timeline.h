#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "tools/plughost/cue.h"

// Plays a cue on a host's refresh clock: refresh k happens at k / rate seconds, and at every
// refresh the timeline tells which channels to send to the plug-in and at what level. A channel
// is sent when a change of it started since the previous refresh or when its level moved; a
// channel that sits still is not sent again. Changes that start between two refreshes are
// seen at the next one.
class CueTimeline {
 public:
  // The level a channel has when the cue starts: where its first fade starts from.
  using StartLevel = std::function<float(int channel)>;

  // Every channel starts at startLevel, or at 0 without one.
  CueTimeline(const Cue& cue, int refreshRate, const StartLevel& startLevel = {});

  struct Send {
    int channel = 1;  // 1-based
    float level = 0.0F;
  };

  // Number of refreshes from the first, at 0 ms, to the first at or after the cue's end (the
  // last change's start plus its fade), so that the last one shows every final level.
  [[nodiscard]] std::uint64_t refreshCount() const { return refreshes; }

  // When refresh k happens, in ms from the start.
  [[nodiscard]] double refreshTimeMs(std::uint64_t k) const;

  // What refresh k sends. Refreshes must be asked for in order, each once.
  std::vector<Send> sendsAt(std::uint64_t k);

 private:
  // One change of one channel, with the level it starts from.
  struct Segment {
    double startMs;
    double fadeMs;
    double from;
    double to;
    [[nodiscard]] double levelAt(double ms) const;
  };

  struct Channel {
    std::vector<Segment> segments;  // in start order
    bool sent = false;
    float lastSent = 0.0F;
  };

  int rate;
  std::uint64_t refreshes = 1;
  std::map<int, Channel> channels;  // ordered, so sends come in channel order
};
