#include "tools/dmxout/stream_loop.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "tools/dmxout/reconnect_delay.h"
#include "tools/dmxout/status_report.h"

namespace {

using std::chrono::milliseconds;
using TimePoint = Clock::TimePoint;

// How often a missing block is looked for again, and a name that carries something else.
constexpr milliseconds kBlockPoll{250};
constexpr milliseconds kForeignPoll{1000};
// The longest single sleep, so that a stop request is always seen soon, even one that arrives
// just before the loop goes to sleep.
constexpr milliseconds kLongestNap{100};
// How soon a destination whose attempt goes on elsewhere is asked again.
constexpr milliseconds kConnectingLook{20};
// How long the connections stay open after the blackout on exit.
constexpr milliseconds kBlackoutLinger{100};

std::string quoted(const char* text) { return std::string("\"") + text + "\""; }

// For a block that is missing, empty or foreign.
std::string whyWaiting(const BlockCheck& check) {
  switch (check.state) {
    case BlockState::empty: return "it exists but holds no frame yet";
    case BlockState::foreign:
      return "the name carries " + check.object + ", not shared memory; looking again every second";
    default: return "no running plug-in instance holds it yet";
  }
}

// Where one destination stands.
struct Link {
  bool connected = false;
  // The started line has been said for this connection.
  bool announced = false;
  bool everStarted = false;
  bool outageReported = false;
  unsigned failures = 0;
  TimePoint retryAt{};
};

class StreamLoop {
 public:
  StreamLoop(const Options& options, const StreamParts& parts)
      : options(options),
        parts(parts),
        period(std::chrono::duration_cast<Clock::TimePoint::duration>(std::chrono::seconds(1)) /
               options.rate),
        links(parts.destinations.size()),
        report(parts.clock, std::chrono::seconds(options.statusSeconds)) {}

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
        case BlockState::empty:
        case BlockState::foreign: break;
      }
      if (reported != check.state) {
        parts.status.say("waiting for " + block + ": " + whyWaiting(check));
        reported = check.state;
      }
      waitUntil(parts.clock.now() +
                (check.state == BlockState::foreign ? kForeignPoll : kBlockPoll));
    }
    return 0;
  }

  [[nodiscard]] bool anyConnected() const {
    return std::any_of(links.begin(), links.end(), [](const Link& link) { return link.connected; });
  }

  // The next time something is due: a frame while any destination is connected, else the
  // earliest retry.
  [[nodiscard]] TimePoint nextWake() const {
    TimePoint wake = anyConnected() ? nextFrame : TimePoint::max();
    for (const Link& link : links) {
      if (!link.connected) wake = std::min(wake, link.retryAt);
    }
    return std::min(wake, report.due());
  }

  void stream() {
    while (!stopped()) {
      const TimePoint now = parts.clock.now();
      for (std::size_t i = 0; i < links.size(); ++i) {
        if (!links[i].connected && now >= links[i].retryAt) connect(i, now);
      }
      if (anyConnected() && now >= nextFrame) sendFrame(now);
      if (report.isDue()) report.print(parts.status, describeLinks());
      waitUntil(nextWake());
    }
  }

  void connect(std::size_t index, TimePoint now) {
    Link& link = links[index];
    DmxSender& sender = parts.destinations[index].sender;
    if (!sender.connect()) {
      if (sender.connecting()) {
        link.retryAt = now + kConnectingLook;
        return;
      }
      ++link.failures;
      link.retryAt = now + reconnectDelay(link.failures);
      if (!link.outageReported) parts.status.say(sender.unreachableLine());
      link.outageReported = true;
      return;
    }
    // The first destination to connect starts the frame clock; the others join it.
    if (!anyConnected()) nextFrame = now;
    link.connected = true;
    link.announced = false;
  }

  void sendFrame(TimePoint now) {
    if (const std::string news = parts.source.follow(now); !news.empty()) parts.status.say(news);
    std::array<float, kChannelCount> entries{};
    parts.source.read(entries);
    const Universe slots = toUniverse(entries, options.wide);
    report.frameRead(slots);
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (links[i].connected) sendTo(i, now, slots);
    }
    // A loop that falls behind drops the frames it missed rather than sending them in a burst.
    nextFrame += period;
    if (nextFrame <= now) nextFrame = now + period;
  }

  void sendTo(std::size_t index, TimePoint now, const Universe& slots) {
    Link& link = links[index];
    const Destination& destination = parts.destinations[index];
    if (!destination.sender.send(destination.universe, options.priority, slots)) {
      // Counted on from the failures before: a destination that connects but refuses every
      // frame backs off like one that cannot be reached. The first frame sent resets the count.
      link.connected = false;
      ++link.failures;
      link.retryAt = now + reconnectDelay(link.failures);
      if (!link.outageReported) parts.status.say(destination.sender.lostLine());
      link.outageReported = true;
      return;
    }
    report.frameSent(index);
    if (!link.announced) {
      parts.status.say(
          destination.sender.startedLine(destination.universe, link.everStarted, options.rate));
      link.announced = true;
      link.everStarted = true;
      link.outageReported = false;
      link.failures = 0;
    }
    if (auto news = destination.sender.routeNews()) parts.status.say(*news);
  }

  [[nodiscard]] std::vector<LinkState> describeLinks() const {
    std::vector<LinkState> states;
    for (std::size_t i = 0; i < links.size(); ++i) {
      states.push_back({parts.destinations[i].sender.name(), links[i].connected});
    }
    return states;
  }

  void finish() {
    bool blackedOut = false;
    for (std::size_t i = 0; i < links.size(); ++i) {
      const Destination& destination = parts.destinations[i];
      if (links[i].connected && options.blackoutOnExit) {
        blackedOut |= destination.sender.send(destination.universe, options.priority, Universe{});
      }
    }
    // olad drops a frame that reaches it together with the end of the connection, so the
    // blackout gets time to arrive on its own before the connections close.
    if (blackedOut) parts.clock.sleepUntil(parts.clock.now() + kBlackoutLinger);
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (links[i].connected) parts.destinations[i].sender.disconnect();
    }
  }

  const Options& options;
  const StreamParts& parts;
  const TimePoint::duration period;
  std::vector<Link> links;
  StatusReport report;
  TimePoint nextFrame{};
};

}  // namespace

int streamFrames(const Options& options, const StreamParts& parts) {
  return StreamLoop(options, parts).run();
}
