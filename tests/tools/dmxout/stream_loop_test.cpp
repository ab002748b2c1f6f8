#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/dmxout/reconnect_delay.h"
#include "tools/dmxout/stream_loop.h"

// The streaming loop against a fake block, a fake olad and a clock that moves only while the
// loop sleeps, so that hours of schedule run in microseconds and every time is exact.

namespace {

using std::chrono::milliseconds;
using TimePoint = Clock::TimePoint;

const TimePoint kStart = TimePoint{} + std::chrono::hours(1);

milliseconds sinceStart(TimePoint when) {
  return std::chrono::duration_cast<milliseconds>(when - kStart);
}

// Stops the loop at a given time; runs hooks at given times; gives up on a loop that sleeps far
// too often, which would otherwise hang the test.
class FakeClock final : public Clock {
 public:
  FakeClock(std::atomic<bool>& stop, milliseconds stopAfter)
      : stop(stop), stopAt(kStart + stopAfter) {}

  TimePoint now() override { return current; }
  void sleepUntil(TimePoint when) override {
    ++sleepCount;
    current = std::max(current, when);
    for (Hook& hook : hooks) {
      if (hook.action && current >= hook.at) std::exchange(hook.action, nullptr)();
    }
    if (current >= stopAt || sleepCount > kMaxSleeps) stop = true;
  }

  void at(milliseconds when, std::function<void()> action) {
    hooks.push_back({kStart + when, std::move(action)});
  }
  [[nodiscard]] int sleeps() const { return sleepCount; }

  static constexpr int kMaxSleeps = 100000;

 private:
  std::atomic<bool>& stop;
  TimePoint stopAt;
  TimePoint current = kStart;
  int sleepCount = 0;
  struct Hook {
    TimePoint at;
    std::function<void()> action;
  };
  std::vector<Hook> hooks;
};

class FakeSource final : public FrameSource {
 public:
  // The answers of successive open calls; the last one repeats.
  std::vector<BlockCheck> checks{{BlockState::ready, kFrameBytes}};
  std::array<float, kChannelCount> entries{};
  int opens = 0;

  BlockCheck open() override {
    const auto index = std::min(static_cast<std::size_t>(opens++), checks.size() - 1);
    return checks[index];
  }
  void read(std::span<float, kChannelCount> out) const override {
    std::copy(entries.begin(), entries.end(), out.begin());
  }
  // What the next look at the block finds to say, once.
  std::string news;
  std::string follow(Clock::TimePoint /*now*/) override { return std::exchange(news, {}); }
};

// olad as a list of runs, [from, to) after the start. A connection made in one run is lost when
// that run ends, even when the next one starts at once (a restart).
class FakeOlad final : public DmxSender {
 public:
  struct Run {
    milliseconds from;
    milliseconds to;
  };
  struct Sent {
    milliseconds at;
    std::uint32_t universe;
    int priority;
    Universe slots;
  };

  FakeOlad(Clock& clock, std::vector<Run> runs, std::string label = "olad")
      : clock(clock), runs(std::move(runs)), label(std::move(label)) {}

  bool connect() override {
    attempts.push_back(sinceStart(clock.now()));
    pending = sinceStart(clock.now()) < connectingUntil;
    connection = pending ? -1 : runNow();
    return connection >= 0;
  }
  [[nodiscard]] bool connecting() const override { return pending; }
  bool send(std::uint32_t universe, int priority, const Universe& slots) override {
    const milliseconds at = sinceStart(clock.now());
    if (connection < 0 || runNow() != connection || refusesFrames) {
      connection = -1;
      ++failedSends;
      return false;
    }
    sent.push_back({at, universe, priority, slots});
    if (journal) journal->push_back(label + " " + std::to_string(universe));
    return true;
  }
  bool endFrame() override {
    if (journal) journal->push_back(label + " end");
    return true;
  }
  void disconnect() override {
    connection = -1;
    ++disconnects;
    disconnectedAt = sinceStart(clock.now());
  }
  [[nodiscard]] std::string startedLine(std::span<const std::uint32_t> universes, bool again,
                                        int rate) const override {
    return (again ? "reached " + label + " again" : "connected to " + label) + ": sending " +
           namedNumbers(universes, "universe", "universes") + rateText(rate);
  }
  [[nodiscard]] std::string unreachableLine() const override {
    return label + " is not reachable (is it running?); retrying";
  }
  [[nodiscard]] std::string lostLine() const override {
    return "lost the connection to " + label + "; reconnecting";
  }
  [[nodiscard]] std::string name() const override { return label; }
  std::optional<std::string> routeNews() override {
    if (news.empty()) return std::nullopt;
    std::string line = news.front();
    news.erase(news.begin());
    return line;
  }
  [[nodiscard]] std::string routeNote() const override { return note; }
  [[nodiscard]] std::string goodbyeText() const override { return goodbye; }

  // Lines routeNews hands out, one a frame.
  std::vector<std::string> news;
  // Every send fails, however often connect succeeds.
  bool refusesFrames = false;
  // Until then, connect answers that its attempt goes on.
  milliseconds connectingUntil{0};
  std::string note;
  std::string goodbye;
  // Where each send and end of a frame is noted, in the order of the calls, when set.
  std::vector<std::string>* journal = nullptr;

  std::vector<milliseconds> attempts;
  std::vector<Sent> sent;
  int failedSends = 0;
  int disconnects = 0;
  milliseconds disconnectedAt{};

 private:
  [[nodiscard]] int runNow() const {
    const milliseconds now = sinceStart(clock.now());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (now >= runs[i].from && now < runs[i].to) return static_cast<int>(i);
    }
    return -1;
  }

  Clock& clock;
  std::vector<Run> runs;
  std::string label;
  int connection = -1;
  bool pending = false;
};

class RecordedStatus final : public StatusOutput {
 public:
  void say(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

constexpr milliseconds kForever{24 * 3600 * 1000};

// One run of the loop with its fakes.
struct Bench {
  explicit Bench(milliseconds stopAfter,
                 std::vector<FakeOlad::Run> runs = {{milliseconds(0), kForever}})
      : clock(stop, stopAfter), olad(clock, std::move(runs)) {}

  int run(const Options& options = {}) {
    const Feed feeds[] = {{source, 1}};
    const Destination destinations[] = {{olad, {options.universeNumber()}}};
    return streamFrames(options, {feeds, destinations, clock, status, stop});
  }

  std::atomic<bool> stop{false};
  FakeClock clock;
  FakeSource source;
  FakeOlad olad;
  RecordedStatus status;
};

const std::string kWaitingMissing =
    "waiting for the shared block \"dmx512map_ruk\": no running plug-in instance holds it yet";
const std::string kWaitingEmpty =
    "waiting for the shared block \"dmx512map_ruk\": it exists but holds no frame yet";
const std::string kReading = "reading the shared block \"dmx512map_ruk\"";
const std::string kConnected = "connected to olad: sending universe 1, 44 frames a second";
const std::string kUnreachable = "olad is not reachable (is it running?); retrying";
const std::string kLost = "lost the connection to olad; reconnecting";
const std::string kReached = "reached olad again: sending universe 1, 44 frames a second";
const std::string kStopped =
    "stopped without a blackout (--blackout-on-exit sends one): olad got nothing after the last "
    "frame";

// The status lines among lines.
std::vector<std::string> statusLines(const std::vector<std::string>& lines) {
  std::vector<std::string> status;
  for (const std::string& line : lines) {
    if (line.rfind("status: ", 0) == 0) status.push_back(line);
  }
  return status;
}

class SteadyRate : public testing::TestWithParam<int> {};

}  // namespace

TEST_P(SteadyRate, SendsTheWholeUniverseEveryPeriodWhetherOrNotItChanged) {
  Bench bench(milliseconds(3000));
  bench.source.entries[0] = 127.5F;
  bench.source.entries[9] = 255.0F;
  // A level that changes between frames shows in the next one: the block is read every time.
  bench.clock.at(milliseconds(2000), [&] { bench.source.entries[0] = 51.0F; });
  Options options;
  options.rate = GetParam();
  options.universe = 7;
  options.priority = 150;
  options.wide.set(9);

  EXPECT_EQ(bench.run(options), 0);

  const auto& sent = bench.olad.sent;
  ASSERT_GE(sent.size(), static_cast<std::size_t>(3 * GetParam()));
  ASSERT_LE(sent.size(), static_cast<std::size_t>(3 * GetParam() + 1));
  const auto period = std::chrono::nanoseconds(std::chrono::seconds(1)) / GetParam();
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_NEAR(static_cast<double>(sent[i].at.count()),
                static_cast<double>(std::chrono::duration_cast<milliseconds>(period * i).count()),
                1.0);
    EXPECT_EQ(sent[i].universe, 7U);
    EXPECT_EQ(sent[i].priority, 150);
    EXPECT_EQ(sent[i].slots[0], sent[i].at < milliseconds(2000) ? 127 : 51);
    EXPECT_EQ(sent[i].slots[9], 0xFF);
    EXPECT_EQ(sent[i].slots[10], 0xFF);
  }
  EXPECT_EQ(bench.olad.attempts.size(), 1U);
  EXPECT_EQ(bench.olad.disconnects, 1);
}

INSTANTIATE_TEST_SUITE_P(Rates, SteadyRate, testing::Values(1, 10, 44));

TEST(StreamLoop, WaitsForTheBlockBeforeReachingOlad) {
  Bench bench(milliseconds(5000));
  bench.source.checks = {{BlockState::missing},
                         {BlockState::missing},
                         {BlockState::empty},
                         {BlockState::missing},
                         {BlockState::ready, kFrameBytes}};

  EXPECT_EQ(bench.run(), 0);

  EXPECT_EQ(bench.status.lines,
            (std::vector<std::string>{kWaitingMissing, kWaitingEmpty, kWaitingMissing, kReading,
                                      kConnected, kStopped}));
  ASSERT_EQ(bench.olad.attempts.size(), 1U);
  EXPECT_EQ(bench.olad.attempts[0], milliseconds(4 * 250));
}

// Another program replaced the block while the loop streams: the source's line is said once,
// and the frames go on at their rate.
TEST(StreamLoop, SaysWhatTheSourceFoundAndStreamsOn) {
  const std::string news = "the shared block \"dmx512map_ruk\" was replaced; reading the new one";
  Bench bench(milliseconds(2000));
  bench.clock.at(milliseconds(1000), [&] { bench.source.news = news; });

  EXPECT_EQ(bench.run(), 0);

  EXPECT_EQ(bench.status.lines, (std::vector<std::string>{kReading, kConnected, news, kStopped}));
  EXPECT_GE(bench.olad.sent.size(), 88U);
}

// Something that is no block under the name (another user's FIFO) stays until someone removes
// it: the loop says so once and looks again every second, as a plug-in may make the block then.
TEST(StreamLoop, WaitsWhileSomethingElseCarriesTheBlocksName) {
  Bench bench(milliseconds(5000));
  const BlockCheck fifo{BlockState::foreign, 0, 0, std::nullopt,
                        "a FIFO (named pipe) of user nobody (uid 65534)"};
  bench.source.checks = {fifo, fifo, fifo, {BlockState::ready, kFrameBytes}};

  EXPECT_EQ(bench.run(), 0);

  EXPECT_EQ(bench.status.lines,
            (std::vector<std::string>{
                "waiting for the shared block \"dmx512map_ruk\": the name carries a FIFO (named "
                "pipe) of user nobody (uid 65534), not shared memory; looking again every second",
                kReading, kConnected, kStopped}));
  ASSERT_EQ(bench.olad.attempts.size(), 1U);
  EXPECT_EQ(bench.olad.attempts[0], milliseconds(3000));
}

TEST(StreamLoop, StopsWhileWaitingForTheBlock) {
  Bench bench(milliseconds(1000));
  bench.source.checks = {{BlockState::missing}};

  EXPECT_EQ(bench.run(), 0);

  EXPECT_TRUE(bench.olad.attempts.empty());
  EXPECT_LE(bench.source.opens, 5);
  EXPECT_EQ(bench.status.lines,
            (std::vector<std::string>{kWaitingMissing,
                                      "stopped while waiting for a block: nothing was sent"}));
}

// --verbose goes on while there is no block: the line says what it waits for, and how long.
TEST(StreamLoop, PrintsStatusLinesWhileWaitingForTheBlock) {
  Bench bench(milliseconds(3500));
  bench.source.checks = {
      {BlockState::missing}, {BlockState::missing},           {BlockState::missing},
      {BlockState::missing}, {BlockState::missing},           {BlockState::missing},
      {BlockState::missing}, {BlockState::missing},           {BlockState::missing},
      {BlockState::missing}, {BlockState::ready, kFrameBytes}};
  Options options;
  options.statusSeconds = 1;

  EXPECT_EQ(bench.run(options), 0);

  // The block is found by the look at 2.5 s.
  EXPECT_EQ(statusLines(bench.status.lines),
            (std::vector<std::string>{
                "status: still waiting for the shared block \"dmx512map_ruk\" after 1 s; master "
                "100%; olad: waits for a block",
                "status: still waiting for the shared block \"dmx512map_ruk\" after 2 s; master "
                "100%; olad: waits for a block",
                "status: 23 frames; no change yet; master 100%; olad: 23 sent"}));
  EXPECT_LT(bench.clock.sleeps(), 60 + 44);
}

TEST(StreamLoop, RefusesABlockItCannotUse) {
  struct Case {
    BlockCheck check;
    std::string line;
  };
  const Case cases[] = {
      {{BlockState::tooSmall, 1000},
       "the shared block \"dmx512map_ruk\" is 1000 bytes, smaller than a 16416-byte frame"},
      // Another user's block: whose it is, and the way out.
      {{BlockState::unreadable, 0, EACCES, ForeignOwner{"alice", "rm /dev/shm/dmx512map_ruk"}},
       "cannot read the shared block \"dmx512map_ruk\" (" + describeSystemError(EACCES) +
           "): it belongs to user alice; run dmxout as alice, or remove the block as alice or "
           "root (rm /dev/shm/dmx512map_ruk)"},
      {{BlockState::unreadable, 0, EACCES, ForeignOwner{"root", "rm /dev/shm/dmx512map_ruk"}},
       "cannot read the shared block \"dmx512map_ruk\" (" + describeSystemError(EACCES) +
           "): it belongs to user root; run dmxout as root, or remove the block as root (rm "
           "/dev/shm/dmx512map_ruk)"},
      {{BlockState::tooSmall, kFrameBytes - 1},
       "the shared block \"dmx512map_ruk\" is 16415 bytes, smaller than a 16416-byte frame"},
      {{BlockState::unreadable, 0, EACCES},
       std::string("cannot read the shared block \"dmx512map_ruk\": ") +
           describeSystemError(EACCES)},
  };
  for (const Case& refused : cases) {
    SCOPED_TRACE(refused.line);
    Bench bench(milliseconds(1000));
    bench.source.checks = {{BlockState::missing}, refused.check};

    EXPECT_EQ(bench.run(), 1);

    EXPECT_EQ(bench.status.lines.back(), refused.line);
    EXPECT_TRUE(bench.olad.attempts.empty());
  }
}

TEST(StreamLoop, AsksAMissingOladAgainWithBackoffAndSaysSoOnce) {
  Bench bench(milliseconds(6000), {{milliseconds(3000), kForever}});

  EXPECT_EQ(bench.run(), 0);

  EXPECT_EQ(bench.olad.attempts,
            (std::vector<milliseconds>{milliseconds(0), milliseconds(250), milliseconds(750),
                                       milliseconds(1750), milliseconds(3750)}));
  EXPECT_EQ(bench.status.lines,
            (std::vector<std::string>{kReading, kUnreachable, kConnected, kStopped}));
  ASSERT_FALSE(bench.olad.sent.empty());
  EXPECT_EQ(bench.olad.sent.front().at, milliseconds(3750));
  // Sleeping in naps of at most 100 ms, never in a busy loop.
  EXPECT_LT(bench.clock.sleeps(), 60 + 3 * 44);
}

TEST(StreamLoop, NeverAsksALongGoneOladMoreOftenThanTheLongestDelay) {
  Bench bench(milliseconds(60000), {});

  EXPECT_EQ(bench.run(), 0);

  const auto& attempts = bench.olad.attempts;
  ASSERT_GE(attempts.size(), 5U);
  for (std::size_t i = 4; i < attempts.size(); ++i) {
    EXPECT_EQ(attempts[i] - attempts[i - 1], reconnectDelay(100));
  }
  EXPECT_EQ(bench.status.lines,
            (std::vector<std::string>{
                kReading, kUnreachable,
                "stopped without a blackout (--blackout-on-exit sends one): olad got nothing (not "
                "reachable)"}));
  EXPECT_LT(bench.clock.sleeps(), 700);
}

TEST(StreamLoop, ReconnectsAfterOladRestartsAndSaysSoOnce) {
  struct Case {
    const char* name;
    std::vector<FakeOlad::Run> runs;
    std::vector<milliseconds> attempts;
  };
  // Killed at 1 s and back at 1.6 s; or restarted at 1 s without a gap. The first frame due
  // after 1 s (frame 45, at 1022.7 ms) finds the connection lost.
  const Case cases[] = {
      {"gap",
       {{milliseconds(0), milliseconds(1000)}, {milliseconds(1600), kForever}},
       {milliseconds(0), milliseconds(1272), milliseconds(1772)}},
      {"restart",
       {{milliseconds(0), milliseconds(1000)}, {milliseconds(1000), kForever}},
       {milliseconds(0), milliseconds(1272)}},
  };
  for (const Case& outage : cases) {
    SCOPED_TRACE(outage.name);
    Bench bench(milliseconds(3000), outage.runs);

    EXPECT_EQ(bench.run(), 0);

    EXPECT_EQ(bench.olad.failedSends, 1);
    EXPECT_EQ(bench.olad.attempts, outage.attempts);
    EXPECT_EQ(bench.status.lines,
              (std::vector<std::string>{kReading, kConnected, kLost, kReached, kStopped}));
    // Streaming again until the end.
    ASSERT_FALSE(bench.olad.sent.empty());
    EXPECT_GE(bench.olad.sent.back().at, milliseconds(3000 - 23));
  }
}

// olad's sender connects on a thread of its own: while its attempt goes on, the loop asks again
// at short intervals, neither counting nor saying a failure, and starts it when it is through.
TEST(StreamLoop, AsksAgainSoonWithoutAFailureWhileAnAttemptGoesOn) {
  Bench bench(milliseconds(1000));
  bench.olad.connectingUntil = milliseconds(300);

  EXPECT_EQ(bench.run(), 0);

  std::vector<milliseconds> attempts;
  for (int at = 0; at <= 300; at += 20) attempts.emplace_back(at);
  EXPECT_EQ(bench.olad.attempts, attempts);
  EXPECT_EQ(bench.status.lines, (std::vector<std::string>{kReading, kConnected, kStopped}));
  ASSERT_FALSE(bench.olad.sent.empty());
  EXPECT_EQ(bench.olad.sent.front().at, milliseconds(300));
}

// A destination that connects and then fails every send (an sACN socket refused the address the
// route probe allowed) is asked again as seldom as one that cannot be reached, and said once.
TEST(StreamLoop, BacksOffFromADestinationThatConnectsButRefusesEveryFrame) {
  Bench bench(milliseconds(6000));
  bench.olad.refusesFrames = true;

  EXPECT_EQ(bench.run(), 0);

  EXPECT_EQ(bench.olad.attempts, (std::vector<milliseconds>{
                                     milliseconds(0), milliseconds(250), milliseconds(750),
                                     milliseconds(1750), milliseconds(3750), milliseconds(5750)}));
  EXPECT_EQ(bench.status.lines,
            (std::vector<std::string>{kReading, kLost,
                                      "stopped without a blackout (--blackout-on-exit sends one): "
                                      "olad got nothing (not reachable)"}));
}

TEST(StreamLoop, SendsABlackoutBeforeStoppingOnlyWhenAsked) {
  for (const bool blackout : {false, true}) {
    SCOPED_TRACE(blackout ? "--blackout-on-exit" : "no blackout");
    Bench bench(milliseconds(500));
    bench.source.entries.fill(255.0F);
    Options options;
    options.blackoutOnExit = blackout;

    EXPECT_EQ(bench.run(options), 0);

    ASSERT_GE(bench.olad.sent.size(), 2U);
    const auto& last = bench.olad.sent.back().slots;
    const auto& before = bench.olad.sent[bench.olad.sent.size() - 2].slots;
    Universe full;
    full.fill(255);
    EXPECT_EQ(before, full);
    EXPECT_EQ(last, blackout ? Universe{} : full);
    EXPECT_EQ(bench.olad.disconnects, 1);
    // olad loses a last frame that arrives together with the end of the connection.
    if (blackout) {
      EXPECT_GE(bench.olad.disconnectedAt - bench.olad.sent.back().at, milliseconds(100));
    }
  }
}

namespace {

// Two destinations, each with its own runs: "node" and "receiver".
struct TwoBench {
  TwoBench(milliseconds stopAfter, std::vector<FakeOlad::Run> nodeRuns,
           std::vector<FakeOlad::Run> receiverRuns)
      : clock(stop, stopAfter),
        node(clock, std::move(nodeRuns), "node"),
        receiver(clock, std::move(receiverRuns), "receiver") {}

  int run(const Options& options = {}) {
    const Feed feeds[] = {{source, 1}};
    const Destination destinations[] = {{node, {3}}, {receiver, {4}}};
    return streamFrames(options, {feeds, destinations, clock, status, stop});
  }

  std::atomic<bool> stop{false};
  FakeClock clock;
  FakeSource source;
  FakeOlad node;
  FakeOlad receiver;
  RecordedStatus status;
};

std::vector<milliseconds> timesOf(const std::vector<FakeOlad::Sent>& sent) {
  std::vector<milliseconds> times;
  times.reserve(sent.size());
  for (const FakeOlad::Sent& frame : sent) times.push_back(frame.at);
  return times;
}

}  // namespace

TEST(StreamLoop, SendsEveryFrameToEachDestinationWithItsOwnUniverse) {
  TwoBench bench(milliseconds(1000), {{milliseconds(0), kForever}}, {{milliseconds(0), kForever}});
  bench.source.entries[0] = 255.0F;

  EXPECT_EQ(bench.run(), 0);

  ASSERT_EQ(bench.node.sent.size(), 45U);
  EXPECT_EQ(timesOf(bench.node.sent), timesOf(bench.receiver.sent));
  EXPECT_EQ(bench.node.sent[0].universe, 3U);
  EXPECT_EQ(bench.receiver.sent[0].universe, 4U);
  EXPECT_EQ(bench.receiver.sent[44].slots[0], 255);
  EXPECT_EQ(bench.status.lines,
            (std::vector<std::string>{
                kReading, "connected to node: sending universe 3, 44 frames a second",
                "connected to receiver: sending universe 4, 44 frames a second",
                "stopped without a blackout (--blackout-on-exit sends one): node and receiver got "
                "nothing after the last frame"}));
  EXPECT_EQ(bench.node.disconnects, 1);
  EXPECT_EQ(bench.receiver.disconnects, 1);
}

TEST(StreamLoop, KeepsStreamingToTheOthersWhileOneDestinationIsDown) {
  // The receiver is missing for the first 1.5 s, and restarts at 3 s.
  TwoBench bench(milliseconds(4000), {{milliseconds(0), kForever}},
                 {{milliseconds(1500), milliseconds(3000)}, {milliseconds(3000), kForever}});

  EXPECT_EQ(bench.run(), 0);

  // The node never misses a frame.
  const auto& node = bench.node.sent;
  ASSERT_EQ(node.size(), 4U * 44 + 1);
  for (std::size_t i = 1; i < node.size(); ++i) {
    EXPECT_LE(node[i].at - node[i - 1].at, milliseconds(23)) << i;
  }
  EXPECT_EQ(bench.node.attempts.size(), 1U);
  // The receiver is asked with the backoff and joins the node's frame clock when it is back.
  EXPECT_EQ(bench.receiver.attempts,
            (std::vector<milliseconds>{milliseconds(0), milliseconds(250), milliseconds(750),
                                       milliseconds(1750), milliseconds(3272)}));
  ASSERT_FALSE(bench.receiver.sent.empty());
  EXPECT_EQ(bench.receiver.sent.front().at, milliseconds(1772));
  EXPECT_EQ(
      bench.status.lines,
      (std::vector<std::string>{kReading, "receiver is not reachable (is it running?); retrying",
                                "connected to node: sending universe 3, 44 frames a second",
                                "connected to receiver: sending universe 4, 44 frames a second",
                                "lost the connection to receiver; reconnecting",
                                "reached receiver again: sending universe 4, 44 frames a second",
                                "stopped without a blackout (--blackout-on-exit sends one): node "
                                "and receiver got nothing after the last frame"}));
}

TEST(StreamLoop, SaysWhatADestinationLearnsAboutWhereTheUniverseGoes) {
  Bench bench(milliseconds(500));
  bench.olad.news = {"universe 1 goes nowhere", "universe 1 goes out again"};

  EXPECT_EQ(bench.run(), 0);

  EXPECT_EQ(bench.status.lines,
            (std::vector<std::string>{kReading, kConnected, "universe 1 goes nowhere",
                                      "universe 1 goes out again", kStopped}));
}

TEST(StreamLoop, PrintsAStatusLineEveryIntervalWhenAsked) {
  TwoBench bench(milliseconds(4500), {{milliseconds(0), kForever}},
                 {{milliseconds(2500), kForever}});
  bench.source.entries[0] = 10.0F;
  bench.clock.at(milliseconds(1500), [&] {
    bench.source.entries[0] = 20.0F;
    bench.source.entries[1] = 30.0F;
  });
  // The node's frames lead nowhere from 3 s on.
  bench.clock.at(milliseconds(3000), [&] { bench.node.note = "universe 3 goes nowhere"; });
  Options options;
  options.statusSeconds = 2;

  EXPECT_EQ(bench.run(options), 0);

  // At 2 s with the receiver still missing; at 4 s with the receiver back since 3.75 s (its
  // fifth attempt). The change shows in the frame at 1.5 s.
  EXPECT_EQ(statusLines(bench.status.lines),
            (std::vector<std::string>{"status: 89 frames; last change 0.5 s ago (2 slots); master "
                                      "100%; node: 89 sent; receiver: retrying",
                                      "status: 177 frames; last change 2.5 s ago (2 slots); master "
                                      "100%; node: 177 sent, but universe 3 goes nowhere; "
                                      "receiver: 11 sent"}));
}

// When the run ends, one line says what each destination got last, those that got the same
// together.
TEST(StreamLoop, SaysWhatEachDestinationGotLastWhenItStops) {
  struct Case {
    bool blackout;
    std::vector<FakeOlad::Run> receiverRuns;
    std::string receiverGoodbye;
    std::string line;
  };
  const std::vector<FakeOlad::Run> always = {{milliseconds(0), kForever}};
  const Case cases[] = {
      {false, always, "the end-of-stream packets",
       "stopped without a blackout (--blackout-on-exit sends one): node got nothing after the "
       "last frame; receiver got the end-of-stream packets"},
      {true, always, "the end-of-stream packets",
       "stopped: node got a blackout; receiver got a blackout and the end-of-stream packets"},
      {true, always, "", "stopped: node and receiver got a blackout"},
      {true,
       {},
       "the end-of-stream packets",
       "stopped: node got a blackout; receiver got nothing (not reachable)"},
  };
  for (const Case& stop : cases) {
    SCOPED_TRACE(stop.line);
    TwoBench bench(milliseconds(500), always, stop.receiverRuns);
    bench.receiver.goodbye = stop.receiverGoodbye;
    Options options;
    options.blackoutOnExit = stop.blackout;

    EXPECT_EQ(bench.run(options), 0);

    EXPECT_EQ(bench.status.lines.back(), stop.line);
  }
}

// The grand master scales each slot, and each --wide pair as the one 16-bit value it carries,
// rounding to the nearest step with halves up. Beside channel 1 (and 2) of each case, channel 3
// and the pair 511-512 are at full.
TEST(StreamLoop, ScalesEverySlotByTheGrandMasterAndAWidePairAsOneValue) {
  struct Case {
    const char* name;
    float entry;           // channel 1's, level x 255
    bool wide;             // channels 1-2 a 16-bit pair
    std::uint32_t master;  // millionths
    std::uint8_t coarse;   // slot 1
    std::uint8_t fine;     // slot 2
    std::uint8_t third;    // slot 3, from 255
    std::uint16_t last;    // the pair 511-512, from 65535
  };
  const Case cases[] = {
      {"full master", 200.0F, false, GrandMaster::kFull, 200, 0, 255, 65535},
      {"master at 0", 255.0F, false, 0, 0, 0, 0, 0},
      {"127.5 up", 255.0F, false, 500'000, 128, 0, 128, 32768},
      {"63.5 up", 127.5F, false, 500'000, 64, 0, 128, 32768},
      {"a half step stays lit", 1.0F, false, 500'000, 1, 0, 128, 32768},
      {"25.4 down", 254.0F, false, 100'000, 25, 0, 26, 6554},
      // 65535 x 0.5 = 32767.5 goes up to 0x8000; each byte alone would give 0x80 0x80.
      {"16-bit 32767.5 up", 255.0F, true, 500'000, 0x80, 0x00, 128, 32768},
      // 127.5 x 257 = 32767 (0x7FFF) x 0.25 = 8191.75, up to 0x2000; each byte alone 0x20 0x40.
      {"16-bit 8191.75 up", 127.5F, true, 250'000, 0x20, 0x00, 64, 16384},
      {"16-bit full", 255.0F, true, GrandMaster::kFull, 0xFF, 0xFF, 255, 65535},
      {"16-bit at 0", 255.0F, true, 0, 0x00, 0x00, 0, 0},
  };
  for (const Case& scaled : cases) {
    SCOPED_TRACE(scaled.name);
    Bench bench(milliseconds(50));
    bench.source.entries[0] = scaled.entry;
    bench.source.entries[1] = 0.0F;  // a pair's fine channel's own level is not used
    bench.source.entries[2] = 255.0F;
    bench.source.entries[510] = 255.0F;
    bench.source.entries[511] = 0.0F;
    Options options;
    options.master = GrandMaster(scaled.master);
    if (scaled.wide) options.wide.set(0);
    options.wide.set(510);

    EXPECT_EQ(bench.run(options), 0);

    ASSERT_FALSE(bench.olad.sent.empty());
    const Universe& slots = bench.olad.sent.back().slots;
    EXPECT_EQ(slots[0], scaled.coarse);
    EXPECT_EQ(slots[1], scaled.fine);
    EXPECT_EQ(slots[2], scaled.third);
    EXPECT_EQ((slots[510] << 8) | slots[511], scaled.last);
  }
}

TEST(StreamLoop, BlacksOutAndClosesEveryConnectedDestination) {
  TwoBench bench(milliseconds(500), {{milliseconds(0), kForever}}, {});
  bench.source.entries.fill(255.0F);
  Options options;
  options.blackoutOnExit = true;

  EXPECT_EQ(bench.run(options), 0);

  ASSERT_FALSE(bench.node.sent.empty());
  EXPECT_EQ(bench.node.sent.back().slots, Universe{});
  EXPECT_EQ(bench.node.disconnects, 1);
  EXPECT_EQ(bench.receiver.disconnects, 0) << "never connected";
}

namespace {

// A list of universes, each with a block of its own, to two destinations: "node", which numbers
// them from 0, and "receiver", which numbers them as the list does.
struct ListBench {
  ListBench(milliseconds stopAfter, std::vector<unsigned> universes)
      : clock(stop, stopAfter),
        node(clock, {{milliseconds(0), kForever}}, "node"),
        receiver(clock, {{milliseconds(0), kForever}}, "receiver"),
        universes(std::move(universes)),
        sources(this->universes.size()) {}

  int run(Options options = {}) {
    options.universes = universes;
    std::vector<Feed> feeds;
    for (std::size_t i = 0; i < universes.size(); ++i) feeds.push_back({sources[i], universes[i]});
    const Destination destinations[] = {{node, options.numbersFrom(0)},
                                        {receiver, options.numbersFrom(universes.front())}};
    return streamFrames(options, {feeds, destinations, clock, status, stop});
  }

  // The universe numbers node was sent, in order.
  [[nodiscard]] std::vector<std::uint32_t> nodeUniverses() const {
    std::vector<std::uint32_t> numbers;
    for (const FakeOlad::Sent& frame : node.sent) numbers.push_back(frame.universe);
    return numbers;
  }

  std::atomic<bool> stop{false};
  FakeClock clock;
  FakeOlad node;
  FakeOlad receiver;
  std::vector<unsigned> universes;
  std::deque<FakeSource> sources;
  RecordedStatus status;
};

}  // namespace

TEST(StreamLoopUniverses, SendsEveryUniverseBackToBackToEachDestinationThenEndsItsFrame) {
  ListBench bench(milliseconds(50), {1, 3, 9});
  for (std::size_t i = 0; i < bench.sources.size(); ++i) {
    bench.sources[i].entries[0] = static_cast<float>(10 * (i + 1));
  }
  std::vector<std::string> journal;
  bench.node.journal = &journal;
  bench.receiver.journal = &journal;

  EXPECT_EQ(bench.run(), 0);

  // Frames at 0, 22.7 and 45.5 ms.
  std::vector<std::string> oneFrame = {"node 0",     "node 2",     "node 8",     "node end",
                                       "receiver 1", "receiver 3", "receiver 9", "receiver end"};
  std::vector<std::string> expected;
  for (int frame = 0; frame < 3; ++frame)
    expected.insert(expected.end(), oneFrame.begin(), oneFrame.end());
  EXPECT_EQ(journal, expected);
  for (std::size_t i = 0; i < bench.receiver.sent.size(); ++i) {
    EXPECT_EQ(bench.receiver.sent[i].slots[0], 10 * (i % 3 + 1)) << "each its own block's levels";
  }
  EXPECT_EQ(bench.status.lines,
            (std::vector<std::string>{
                "reading the shared blocks of universes 1, 3, 9",
                "connected to node: sending universes 0, 2, 8, 44 frames a second",
                "connected to receiver: sending universes 1, 3, 9, 44 frames a second",
                "stopped without a blackout (--blackout-on-exit sends one): node and receiver got "
                "nothing after the last frame"}));
}

TEST(StreamLoopUniverses, AUniverseWithoutItsBlockWaitsAndIsSaidOnceWhileTheOthersGoOn) {
  ListBench bench(milliseconds(2000), {1, 2, 3});
  for (const std::size_t waiting : {1, 2}) {
    bench.sources[waiting].checks = {{BlockState::missing},
                                     {BlockState::missing},
                                     {BlockState::empty},
                                     {BlockState::empty},
                                     {BlockState::ready, kFrameBytes}};
  }
  bench.sources[1].entries[0] = 255.0F;
  // Each block is followed on its own.
  const std::string news = "the shared block \"dmx512map_ruk_2\" was replaced; reading the new one";
  bench.clock.at(milliseconds(1500), [&] { bench.sources[1].news = news; });

  EXPECT_EQ(bench.run(), 0);

  EXPECT_EQ(bench.status.lines,
            (std::vector<std::string>{
                "reading the shared block \"dmx512map_ruk\"",
                "waiting for the shared blocks of universes 2-3: no running plug-in instance "
                "holds them yet",
                "connected to node: sending universes 0-2, 44 frames a second",
                "connected to receiver: sending universes 1-3, 44 frames a second",
                "waiting for the shared blocks of universes 2-3: they exist but hold no frame yet",
                "reading the shared blocks of universes 2-3", news,
                "stopped without a blackout (--blackout-on-exit sends one): node and receiver got "
                "nothing after the last frame"}));
  // Universe 1 alone in the 45 frames up to 1 s; all three from the first frame after the look
  // at 1 s that found the other blocks.
  const auto& sent = bench.node.sent;
  ASSERT_GE(sent.size(), 45U + 3 * 44);
  for (std::size_t i = 0; i < 45; ++i) EXPECT_EQ(sent[i].universe, 0U) << i;
  EXPECT_EQ(sent[45].universe, 0U);
  EXPECT_EQ(sent[46].universe, 1U);
  EXPECT_EQ(sent[46].at, milliseconds(1022));
  EXPECT_EQ(sent[46].slots[0], 255);
  EXPECT_EQ(sent[47].universe, 2U);
}

// One bad block among several must not darken the others: it waits as a missing one does, and
// is read once it is whole.
TEST(StreamLoopUniverses, ABlockThatCannotBeUsedAmongSeveralWaitsInsteadOfEndingTheRun) {
  ListBench bench(milliseconds(1000), {1, 2});
  bench.sources[1].checks = {{BlockState::tooSmall, 1000},
                             {BlockState::tooSmall, 1000},
                             {BlockState::unreadable, 0, EACCES},
                             {BlockState::ready, kFrameBytes}};

  EXPECT_EQ(bench.run(), 0);

  EXPECT_EQ(bench.status.lines,
            (std::vector<std::string>{
                "reading the shared block \"dmx512map_ruk\"",
                "the shared block \"dmx512map_ruk_2\" is 1000 bytes, smaller than a 16416-byte "
                "frame; universe 2 waits for a block it can read",
                "connected to node: sending universes 0-1, 44 frames a second",
                "connected to receiver: sending universes 1-2, 44 frames a second",
                "cannot read the shared block \"dmx512map_ruk_2\": " + describeSystemError(EACCES) +
                    "; universe 2 waits for a block it can read",
                "reading the shared block \"dmx512map_ruk_2\"",
                "stopped without a blackout (--blackout-on-exit sends one): node and receiver got "
                "nothing after the last frame"}));
  EXPECT_EQ(bench.nodeUniverses().back(), 1U);
}

TEST(StreamLoopUniverses, PrintTheFramesAndLastChangeOfEachUniverseWhenAsked) {
  ListBench bench(milliseconds(2500), {1, 2});
  bench.sources[1].checks = {{BlockState::missing},           {BlockState::missing},
                             {BlockState::missing},           {BlockState::missing},
                             {BlockState::missing},           {BlockState::missing},
                             {BlockState::ready, kFrameBytes}};
  bench.clock.at(milliseconds(1800), [&] { bench.sources[1].entries[7] = 100.0F; });
  Options options;
  options.statusSeconds = 1;
  options.master = GrandMaster(500'000);

  EXPECT_EQ(bench.run(options), 0);

  // 45 frames up to 1 s and 44 more to 2 s; universe 2's block is there from the look at 1.5 s,
  // its 22 frames from 1.52 s on.
  EXPECT_EQ(statusLines(bench.status.lines),
            (std::vector<std::string>{
                "status: universe 1: 45 frames; no change yet",
                "status: universe 2: still waiting for its block \"dmx512map_ruk_2\" after 1 s",
                "status: master 50%; node: 45 sent; receiver: 45 sent",
                "status: universe 1: 89 frames; no change yet",
                "status: universe 2: 22 frames; last change 0.2 s ago (1 slot)",
                "status: master 50%; node: 111 sent; receiver: 111 sent",
            }));
}

TEST(StreamLoopUniverses, BlackOutEveryUniverseThatWasSentBeforeEndingTheFrame) {
  ListBench bench(milliseconds(500), {1, 2, 3});
  bench.sources[2].checks = {{BlockState::missing}};
  for (FakeSource& source : bench.sources) source.entries.fill(255.0F);
  std::vector<std::string> journal;
  bench.node.journal = &journal;
  Options options;
  options.blackoutOnExit = true;

  EXPECT_EQ(bench.run(options), 0);

  ASSERT_GE(journal.size(), 6U);
  EXPECT_EQ(std::vector<std::string>(journal.end() - 3, journal.end()),
            (std::vector<std::string>{"node 0", "node 1", "node end"}));
  const auto& sent = bench.node.sent;
  EXPECT_EQ(sent[sent.size() - 1].slots, Universe{});
  EXPECT_EQ(sent[sent.size() - 2].slots, Universe{});
  EXPECT_NE(sent[sent.size() - 3].slots, Universe{});
}
