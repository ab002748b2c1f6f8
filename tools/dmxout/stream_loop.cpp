#include "tools/dmxout/stream_loop.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "bridge/universe_blocks.h"
#include "tools/dmxout/reconnect_delay.h"
#include "tools/dmxout/status_report.h"
#include "tools/dmxout/stop_line.h"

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

// Where one destination stands.
struct Link {
  bool tried = false;
  bool connected = false;
  // The started line has been said for this connection.
  bool announced = false;
  bool everStarted = false;
  bool outageReported = false;
  unsigned failures = 0;
  TimePoint retryAt{};
};

// Where one universe's block stands.
struct FeedState {
  bool ready = false;
  // What was last said of the block while it was not ready.
  std::optional<BlockState> reported;
  // When to look for the block next while it is not ready.
  TimePoint nextLook{};
  // The universe of the frame being sent.
  Universe slots{};
};

class StreamLoop {
 public:
  StreamLoop(const Options& options, const StreamParts& parts)
      : options(options),
        parts(parts),
        period(std::chrono::duration_cast<Clock::TimePoint::duration>(std::chrono::seconds(1)) /
               options.rate),
        links(parts.destinations.size()),
        feeds(parts.feeds.size()),
        report(parts.clock, std::chrono::seconds(options.statusSeconds), listUniverses(),
               options.master.text()) {}

  int run() {
    while (!stopped()) {
      const TimePoint now = parts.clock.now();
      if (readyFeeds < feeds.size() && !lookForBlocks(now)) return 1;
      if (readyFeeds > 0) stream(now);
      if (report.isDue()) report.print(parts.status, describeLinks());
      waitUntil(nextWake());
    }
    finish();
    return 0;
  }

 private:
  [[nodiscard]] bool stopped() const { return parts.stop.load(std::memory_order_relaxed); }

  [[nodiscard]] std::vector<unsigned> listUniverses() const {
    std::vector<unsigned> universes;
    universes.reserve(parts.feeds.size());
    for (const Feed& feed : parts.feeds) universes.push_back(feed.universe);
    return universes;
  }

  // Sleeps until deadline, or less when a stop is requested.
  void waitUntil(TimePoint deadline) {
    for (TimePoint now = parts.clock.now(); now < deadline && !stopped(); now = parts.clock.now()) {
      parts.clock.sleepUntil(std::min(deadline, now + kLongestNap));
    }
  }

  // "the shared block "dmx512map_ruk_2"" for one, "the shared blocks of universes 2-4" for
  // several.
  [[nodiscard]] std::string blocksText(const std::vector<std::size_t>& indices) const {
    if (indices.size() == 1) {
      return std::string("the shared block \"") +
             universeBlockName(parts.feeds[indices.front()].universe) + "\"";
    }
    std::vector<std::uint32_t> universes;
    universes.reserve(indices.size());
    for (const std::size_t index : indices) universes.push_back(parts.feeds[index].universe);
    return "the shared blocks of universes " + numbersText(universes);
  }

  // Opens every block that is not ready yet and due for a look and says what changed, the blocks
  // found in the same state in one line. false when the run must end: the only universe's block
  // cannot be used.
  bool lookForBlocks(TimePoint now) {
    std::vector<std::size_t> found;
    std::vector<std::size_t> missing;
    std::vector<std::size_t> empty;
    std::vector<std::string> foreign;
    std::vector<std::string> unusable;
    for (std::size_t i = 0; i < feeds.size(); ++i) {
      FeedState& feed = feeds[i];
      if (feed.ready || now < feed.nextLook) continue;
      feed.nextLook = now + kBlockPoll;
      const BlockCheck check = parts.feeds[i].source.open();
      if (check.state == BlockState::ready) {
        feed.ready = true;
        ++readyFeeds;
        report.blockFound(i);
        found.push_back(i);
        continue;
      }
      // Something else under the name stays until someone removes it.
      if (check.state == BlockState::foreign) feed.nextLook = now + kForeignPoll;
      if (feed.reported == check.state) continue;
      feed.reported = check.state;
      switch (check.state) {
        case BlockState::missing: missing.push_back(i); break;
        case BlockState::empty: empty.push_back(i); break;
        case BlockState::foreign:
          foreign.push_back("waiting for " + blocksText({i}) + ": the name carries " +
                            check.object + ", not shared memory; looking again every second");
          break;
        case BlockState::tooSmall:
        case BlockState::unreadable: unusable.push_back(unusableLine(i, check)); break;
        case BlockState::ready: break;
      }
    }
    if (!found.empty()) parts.status.say("reading " + blocksText(found));
    if (!missing.empty()) {
      parts.status.say("waiting for " + blocksText(missing) +
                       (missing.size() == 1 ? ": no running plug-in instance holds it yet"
                                            : ": no running plug-in instance holds them yet"));
    }
    if (!empty.empty()) {
      parts.status.say("waiting for " + blocksText(empty) +
                       (empty.size() == 1 ? ": it exists but holds no frame yet"
                                          : ": they exist but hold no frame yet"));
    }
    for (const std::string& line : foreign) parts.status.say(line);
    for (const std::string& line : unusable) parts.status.say(line);
    return feeds.size() > 1 || unusable.empty();
  }

  // Why the block of feed index cannot be used; among several universes, also that this one
  // waits.
  [[nodiscard]] std::string unusableLine(std::size_t index, const BlockCheck& check) const {
    const std::string block = blocksText({index});
    std::string line;
    if (check.state == BlockState::tooSmall) {
      line = block + " is " + std::to_string(check.bytes) + " bytes, smaller than a " +
             std::to_string(kFrameBytes) + "-byte frame";
    } else if (check.owner) {
      // The plug-in makes its block readable by its own user only.
      line = "cannot read " + block + " (" + describeSystemError(check.error) +
             "): it belongs to user " + check.owner->user + "; " +
             foreignBlockWayOut(*check.owner, "dmxout");
    } else {
      line = "cannot read " + block + ": " + describeSystemError(check.error);
    }
    if (feeds.size() > 1) {
      line += "; universe " + std::to_string(parts.feeds[index].universe) +
              " waits for a block it can read";
    }
    return line;
  }

  // What is due once a block is ready: connections and the frame.
  void stream(TimePoint now) {
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (!links[i].connected && now >= links[i].retryAt) connect(i, now);
    }
    if (anyConnected() && now >= nextFrame) sendFrame(now);
  }

  [[nodiscard]] bool anyConnected() const {
    return std::any_of(links.begin(), links.end(), [](const Link& link) { return link.connected; });
  }

  // The next time something is due: the next look for a block that is not ready, the next
  // status line and, once a block is ready, a frame while any destination is connected and the
  // earliest retry of the others.
  [[nodiscard]] TimePoint nextWake() const {
    TimePoint wake = report.due();
    for (const FeedState& feed : feeds) {
      if (!feed.ready) wake = std::min(wake, feed.nextLook);
    }
    if (readyFeeds == 0) return wake;
    if (anyConnected()) wake = std::min(wake, nextFrame);
    for (const Link& link : links) {
      if (!link.connected) wake = std::min(wake, link.retryAt);
    }
    return wake;
  }

  void connect(std::size_t index, TimePoint now) {
    Link& link = links[index];
    DmxSender& sender = parts.destinations[index].sender;
    link.tried = true;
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
    for (std::size_t i = 0; i < feeds.size(); ++i) {
      if (feeds[i].ready) readFeed(i, now);
    }
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (links[i].connected) sendTo(i, now);
    }
    // A loop that falls behind drops the frames it missed rather than sending them in a burst.
    nextFrame += period;
    if (nextFrame <= now) nextFrame = now + period;
  }

  void readFeed(std::size_t index, TimePoint now) {
    FrameSource& source = parts.feeds[index].source;
    if (const std::string news = source.follow(now); !news.empty()) parts.status.say(news);
    std::array<float, kChannelCount> entries;  // read fills every entry
    source.read(entries);
    feeds[index].slots = toUniverse(entries, options.wide);
    if (!options.master.full()) options.master.apply(feeds[index].slots, options.wide);
    report.frameRead(index, feeds[index].slots);
  }

  // Every ready universe of the frame to one destination, then its end of the frame.
  void sendTo(std::size_t index, TimePoint now) {
    const Destination& destination = parts.destinations[index];
    for (std::size_t i = 0; i < feeds.size(); ++i) {
      if (!feeds[i].ready) continue;
      if (!destination.sender.send(destination.universes[i], options.priority, feeds[i].slots)) {
        lose(index, now);
        return;
      }
      report.frameSent(index);
    }
    if (!destination.sender.endFrame()) {
      lose(index, now);
      return;
    }
    Link& link = links[index];
    if (!link.announced) {
      parts.status.say(
          destination.sender.startedLine(destination.universes, link.everStarted, options.rate));
      link.announced = true;
      link.everStarted = true;
      link.outageReported = false;
      link.failures = 0;
    }
    if (auto news = destination.sender.routeNews()) parts.status.say(*news);
  }

  // Counted on from the failures before: a destination that connects but refuses every frame
  // backs off like one that cannot be reached. The first frame sent resets the count.
  void lose(std::size_t index, TimePoint now) {
    Link& link = links[index];
    link.connected = false;
    ++link.failures;
    link.retryAt = now + reconnectDelay(link.failures);
    if (!link.outageReported) parts.status.say(parts.destinations[index].sender.lostLine());
    link.outageReported = true;
  }

  [[nodiscard]] std::vector<LinkState> describeLinks() const {
    std::vector<LinkState> states;
    for (std::size_t i = 0; i < links.size(); ++i) {
      const DmxSender& sender = parts.destinations[i].sender;
      LinkState state{sender.name()};
      if (links[i].connected) {
        state.phase = LinkState::Phase::connected;
        state.routeNote = sender.routeNote();
      } else if (links[i].tried) {
        state.phase = LinkState::Phase::retrying;
      }
      states.push_back(std::move(state));
    }
    return states;
  }

  // A universe of zeros in place of every universe that was sent; whether any went out.
  bool blackOut(const Destination& destination) {
    bool sent = false;
    for (std::size_t i = 0; i < feeds.size(); ++i) {
      if (!feeds[i].ready) continue;
      if (!destination.sender.send(destination.universes[i], options.priority, Universe{})) {
        return sent;
      }
      sent = true;
    }
    (void)destination.sender.endFrame();
    return sent;
  }

  // Blacks out when asked, closes every connection with its goodbye, and says in one line what
  // each destination got last.
  void finish() {
    std::vector<bool> blackedOut(links.size(), false);
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (links[i].connected && options.blackoutOnExit) {
        blackedOut[i] = blackOut(parts.destinations[i]);
      }
    }
    // olad drops a frame that reaches it together with the end of the connection, so the
    // blackout gets time to arrive on its own before the connections close.
    if (std::find(blackedOut.begin(), blackedOut.end(), true) != blackedOut.end()) {
      parts.clock.sleepUntil(parts.clock.now() + kBlackoutLinger);
    }
    std::vector<LastSent> last;
    for (std::size_t i = 0; i < links.size(); ++i) {
      DmxSender& sender = parts.destinations[i].sender;
      last.push_back({sender.name(), links[i].connected, blackedOut[i]});
      if (!links[i].connected) continue;
      last.back().goodbye = sender.goodbyeText();
      sender.disconnect();
    }
    const bool tried =
        std::any_of(links.begin(), links.end(), [](const Link& link) { return link.tried; });
    parts.status.say(stopLine(options.blackoutOnExit, tried, last));
  }

  const Options& options;
  const StreamParts& parts;
  const TimePoint::duration period;
  std::vector<Link> links;
  std::vector<FeedState> feeds;
  std::size_t readyFeeds = 0;
  StatusReport report;
  TimePoint nextFrame{};
};

}  // namespace

int streamFrames(const Options& options, const StreamParts& parts) {
  return StreamLoop(options, parts).run();
}
