#include "tools/dmxout/stream_loop.h"

#include <algorithm>
#include <array>
#include <optional>

#include "tools/dmxout/reconnect_delay.h"

namespace {

using std::chrono::milliseconds;
using TimePoint = Clock::TimePoint;

// How often a missing block is looked for again.
constexpr milliseconds kBlockPoll{250};
// The longest single sleep, so that a stop request is always seen soon, even one that arrives
// just before the loop goes to sleep.
constexpr milliseconds kLongestNap{100};
// How long the connection stays open after the blackout on exit.
constexpr milliseconds kBlackoutLinger{100};

std::string quoted(const char* text) { return std::string("\"") + text + "\""; }

class StreamLoop {
 public:
  StreamLoop(const Options& options, const StreamParts& parts)
      : options(options),
        parts(parts),
        period(std::chrono::duration_cast<Clock::TimePoint::duration>(std::chrono::seconds(1)) /
               options.rate) {}

  int run() {
    if (const auto failure = waitForBlock()) return *failure;
    stream();
    finish();
    return 0;
  }

 private:
  [[nodiscard]] bool stopped() const { return parts.stop.load(std::memory_order_relaxed); }

  // Sleeps until deadline, or less when a stop is requested.
  void waitUntil(TimePoint deadline) {
    for (TimePoint now = parts.clock.now(); now < deadline && !stopped(); now = parts.clock.now()) {
      parts.clock.sleepUntil(std::min(deadline, now + kLongestNap));
    }
  }

  // nullopt once the block is ready; otherwise the exit code.
  std::optional<int> waitForBlock() {
    const std::string block = "the shared block " + quoted(kFrameMappingName);
    std::optional<BlockState> reported;
    while (!stopped()) {
      const BlockCheck check = parts.source.open();
      switch (check.state) {
        case BlockState::ready: parts.status.say("reading " + block); return std::nullopt;
        case BlockState::tooSmall:
          parts.status.say(block + " is " + std::to_string(check.bytes) +
                           " bytes, smaller than a " + std::to_string(kFrameBytes) + "-byte frame");
          return 1;
        case BlockState::unreadable:
          parts.status.say("cannot read " + block + ": " + describeSystemError(check.error));
          return 1;
        case BlockState::missing:
        case BlockState::empty: break;
      }
      if (reported != check.state) {
        parts.status.say("waiting for " + block +
                         (check.state == BlockState::missing
                              ? ": no plug-in instance has created it yet"
                              : ": it exists but holds no frame yet"));
        reported = check.state;
      }
      waitUntil(parts.clock.now() + kBlockPoll);
    }
    return 0;
  }

  void stream() {
    while (!stopped()) {
      const TimePoint now = parts.clock.now();
      if (!connected && now >= retryAt) connect(now);
      if (connected && now >= nextFrame) sendFrame(now);
      waitUntil(connected ? nextFrame : retryAt);
    }
  }

  void connect(TimePoint now) {
    if (!parts.sender.connect()) {
      ++failures;
      retryAt = now + reconnectDelay(failures);
      if (!outageReported) parts.status.say("olad is not reachable (is it running?); retrying");
      outageReported = true;
      return;
    }
    connected = true;
    nextFrame = now;
    parts.status.say(std::string(everConnected ? "reached olad again" : "connected to olad") +
                     ": sending universe " + std::to_string(options.universe) + ", " +
                     std::to_string(options.rate) + " frames a second");
    everConnected = true;
    outageReported = false;
    failures = 0;
  }

  void sendFrame(TimePoint now) {
    if (const std::string news = parts.source.follow(); !news.empty()) parts.status.say(news);
    std::array<float, kChannelCount> entries{};
    parts.source.read(entries);
    if (!parts.sender.send(options.universe, options.priority, toUniverse(entries, options.wide))) {
      connected = false;
      failures = 1;
      retryAt = now + reconnectDelay(failures);
      parts.status.say("lost the connection to olad; reconnecting");
      outageReported = true;
      return;
    }
    // A loop that falls behind drops the frames it missed rather than sending them in a burst.
    nextFrame += period;
    if (nextFrame <= now) nextFrame = now + period;
  }

  void finish() {
    if (!connected) return;
    if (options.blackoutOnExit &&
        parts.sender.send(options.universe, options.priority, Universe{})) {
      // olad drops a frame that reaches it together with the end of the connection, so the
      // blackout gets time to arrive on its own before the connection closes.
      parts.clock.sleepUntil(parts.clock.now() + kBlackoutLinger);
    }
    parts.sender.disconnect();
  }

  const Options& options;
  const StreamParts& parts;
  const TimePoint::duration period;

  bool connected = false;
  bool everConnected = false;
  bool outageReported = false;
  unsigned failures = 0;
  TimePoint retryAt{};
  TimePoint nextFrame{};
};

}  // namespace

int streamFrames(const Options& options, const StreamParts& parts) {
  return StreamLoop(options, parts).run();
}
