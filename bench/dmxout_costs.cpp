// What dmxout costs per frame, against the floor of the send alone: the conversion of the 512
// entries, the encoding and the send of one frame to one destination, against a bare sendto of
// a datagram of the same size to the same socket, in the same run; and one tick of the real
// streaming loop with 16 universes, against 16 bare sendtos. And runs of the real streaming loop
// at 44 frames a second, to three destinations and with 16 universes, for its share of a core
// and the steadiness of its frame gaps. Every datagram goes to a socket of this process on
// 127.0.0.1 or 127.0.0.2, which never reads it: the kernel drops what overflows its buffer,
// silently. The loopback interface is one of the benchmarks' own where the system allows
// (enterOwnNetwork).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_table.h"
#include "tests/support/namespaces.h"
#include "tools/dmxout/artnet/artnet_sender.h"
#include "tools/dmxout/sacn/cid.h"
#include "tools/dmxout/sacn/sacn_sender.h"
#include "tools/dmxout/stream_loop.h"

namespace {

using std::chrono::duration;
using std::chrono::milliseconds;

constexpr Ipv4Address kLoopback = 0x7F000001;
constexpr Ipv4Address kSecondLoopback = 0x7F000002;

// A socket bound to a port of the address, which nobody reads.
class Sink {
 public:
  explicit Sink(Ipv4Address address, std::uint16_t port) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(address);
    bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
  }
  ~Sink() {
    if (fd >= 0) close(fd);
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  bool usableFor(benchmark::State& state) const {
    if (!bound) state.SkipWithError("cannot bind a receiving socket on the loopback interface");
    return bound;
  }

 private:
  int fd = -1;
  bool bound = false;
};

// The entries of a frame with every level different, as a busy show has them.
std::array<float, kChannelCount> busyEntries() {
  std::array<float, kChannelCount> entries{};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i] = static_cast<float>(i % 256) + 0.5F;
  }
  return entries;
}

// One frame as the loop makes it: the conversion, then the sender's encoding and send.
void sendFrames(benchmark::State& state, DmxSender& sender, std::uint32_t universe) {
  const auto entries = busyEntries();
  const WideChannels wide;
  if (!sender.connect()) {
    state.SkipWithError("the sender cannot reach the loopback interface");
    return;
  }
  for (auto _ : state) {
    const Universe slots = toUniverse(entries, wide);
    if (!sender.send(universe, kDefaultPriority, slots)) {
      state.SkipWithError("a send failed");
      return;
    }
  }
}

void frameToArtNet(benchmark::State& state) {
  const Sink sink(kLoopback, kArtNetPort);
  if (!sink.usableFor(state)) return;
  ArtNetSender sender(std::make_unique<UdpSocket>(), kLoopback);
  sendFrames(state, sender, 1);
}

void frameToSacn(benchmark::State& state) {
  const Sink sink(kLoopback, kSacnPort);
  if (!sink.usableFor(state)) return;
  SteadyClock clock;
  SacnSender::Setup setup;
  setup.source = {deriveCid("bench", 1), "dmxout benchmark"};
  setup.unicast = kLoopback;
  SacnSender sender(std::make_unique<UdpSocket>(), setup, clock);
  sendFrames(state, sender, 1);
  sender.disconnect();
}

// The floor: a bare sendto of a datagram of the packet's size to the same endpoint.
void bareSendto(benchmark::State& state, std::uint16_t port, std::size_t bytes) {
  const Sink sink(kLoopback, port);
  if (!sink.usableFor(state)) return;
  UdpSocket socket;
  if (socket.open({}) != 0) {
    state.SkipWithError("cannot open a socket");
    return;
  }
  const std::vector<std::uint8_t> datagram(bytes, 0x55);
  for (auto _ : state) {
    if (socket.sendTo({kLoopback, port}, datagram) != 0) {
      state.SkipWithError("a send failed");
      return;
    }
  }
}

void sendtoArtDmxSize(benchmark::State& state) {
  bareSendto(state, kArtNetPort, sizeof(ArtDmxPacket));
}

void sendtoSacnDataSize(benchmark::State& state) {
  bareSendto(state, kSacnPort, sizeof(E131DataPacket));
}

// --- One tick of the streaming loop with 16 universes.

constexpr unsigned kManyUniverses = 16;

// --- The streaming loop at 44 Hz to three destinations.

constexpr std::chrono::seconds kStreamRun{3};

class BusySource final : public FrameSource {
 public:
  BlockCheck open() override { return {BlockState::ready, kFrameBytes}; }
  void read(std::span<float, kChannelCount> entries) const override {
    std::copy(frame.begin(), frame.end(), entries.begin());
  }

  std::array<float, kChannelCount> frame = busyEntries();
};

class Silent final : public StatusOutput {
 public:
  void say(const std::string& /*line*/) override {}
};

// The universes 1 to count, each with a busy block of its own.
class ManyFeeds {
 public:
  explicit ManyFeeds(unsigned count) : sources(count) {
    options.universes.clear();
    for (unsigned u = 1; u <= count; ++u) {
      feeds.push_back({sources[u - 1], u});
      options.universes.push_back(u);
    }
  }

  std::deque<BusySource> sources;
  std::vector<Feed> feeds;
  Options options;
};

// A clock that lets no time pass but the loop's sleeps, each of which ends one tick: one
// iteration of the benchmark is one tick of the loop, from its wake to its next sleep.
class TickClock final : public Clock {
 public:
  TickClock(benchmark::State& state, std::atomic<bool>& stop) : state(state), stop(stop) {}

  TimePoint now() override { return current; }
  void sleepUntil(TimePoint when) override {
    current = std::max(current, when);
    if (!state.KeepRunning()) stop = true;
  }

 private:
  benchmark::State& state;
  std::atomic<bool>& stop;
  TimePoint current = TimePoint{} + std::chrono::hours(1);
};

// The real loop with 16 universes to one destination, a tick an iteration.
void ticksOf16Universes(DmxSender& sender, TickClock& clock, std::atomic<bool>& stop) {
  ManyFeeds many(kManyUniverses);
  const Destination destinations[] = {{sender, many.options.numbersFrom(1)}};
  Silent silent;
  (void)streamFrames(many.options, {many.feeds, destinations, clock, silent, stop});
}

void tickTo16ArtNetUniverses(benchmark::State& state) {
  const Sink sink(kLoopback, kArtNetPort);
  if (!sink.usableFor(state)) return;
  std::atomic<bool> stop{false};
  TickClock clock(state, stop);
  ArtNetSender sender(std::make_unique<UdpSocket>(), kLoopback);
  ticksOf16Universes(sender, clock, stop);
}

// With its universe discovery every 10 s of the loop's time.
void tickTo16SacnUniverses(benchmark::State& state) {
  const Sink sink(kLoopback, kSacnPort);
  if (!sink.usableFor(state)) return;
  std::atomic<bool> stop{false};
  TickClock clock(state, stop);
  SacnSender::Setup setup;
  setup.source = {deriveCid("bench", 1), "dmxout benchmark"};
  setup.streams.clear();
  for (std::uint32_t u = 1; u <= kManyUniverses; ++u) setup.streams.push_back({u, nullptr});
  setup.unicast = kLoopback;
  SacnSender sender(std::make_unique<UdpSocket>(), setup, clock);
  ticksOf16Universes(sender, clock, stop);
}

// The floor of a tick: 16 bare sendtos of the packet's size to the same endpoint.
void bareSendtos(benchmark::State& state, std::uint16_t port, std::size_t bytes) {
  const Sink sink(kLoopback, port);
  if (!sink.usableFor(state)) return;
  UdpSocket socket;
  if (socket.open({}) != 0) {
    state.SkipWithError("cannot open a socket");
    return;
  }
  const std::vector<std::uint8_t> datagram(bytes, 0x55);
  for (auto _ : state) {
    for (unsigned i = 0; i < kManyUniverses; ++i) {
      if (socket.sendTo({kLoopback, port}, datagram) != 0) {
        state.SkipWithError("a send failed");
        return;
      }
    }
  }
}

void sixteenSendtosOfArtDmxSize(benchmark::State& state) {
  bareSendtos(state, kArtNetPort, sizeof(ArtDmxPacket));
}

void sixteenSendtosOfSacnDataSize(benchmark::State& state) {
  bareSendtos(state, kSacnPort, sizeof(E131DataPacket));
}

// The real clock, which also ends the run after a while.
class RunClock final : public Clock {
 public:
  RunClock(std::atomic<bool>& stop, std::chrono::seconds run)
      : stop(stop), end(clock.now() + run) {}

  TimePoint now() override {
    const TimePoint current = clock.now();
    if (current >= end) stop = true;
    return current;
  }
  void sleepUntil(TimePoint when) override { clock.sleepUntil(when); }

 private:
  SteadyClock clock;
  std::atomic<bool>& stop;
  TimePoint end;
};

// Passes every call on and notes when each frame left.
class TimedSender final : public DmxSender {
 public:
  TimedSender(DmxSender& inner, Clock& clock) : inner(inner), clock(clock) {}

  bool connect() override { return inner.connect(); }
  bool send(std::uint32_t universe, int priority, const Universe& slots) override {
    if (!inFrame) sent.push_back(clock.now());
    inFrame = true;
    return inner.send(universe, priority, slots);
  }
  bool endFrame() override {
    inFrame = false;
    return inner.endFrame();
  }
  void disconnect() override { inner.disconnect(); }
  [[nodiscard]] std::string startedLine(std::span<const std::uint32_t> universes, bool again,
                                        int rate) const override {
    return inner.startedLine(universes, again, rate);
  }
  [[nodiscard]] std::string unreachableLine() const override { return inner.unreachableLine(); }
  [[nodiscard]] std::string lostLine() const override { return inner.lostLine(); }
  [[nodiscard]] std::string name() const override { return inner.name(); }

  // When each frame's first universe left.
  std::vector<Clock::TimePoint> sent;

 private:
  DmxSender& inner;
  Clock& clock;
  bool inFrame = false;
};

double threadCpuSeconds() {
  timespec now{};
  (void)clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The share of gaps between frames within 2 ms of the period.
double steadyShare(const std::vector<Clock::TimePoint>& sent, int rate) {
  if (sent.size() < 2) return 0.0;
  const double period = 1.0 / rate;
  std::size_t steady = 0;
  for (std::size_t i = 1; i < sent.size(); ++i) {
    const double gap = duration<double>(sent[i] - sent[i - 1]).count();
    if (std::abs(gap - period) <= 0.002) ++steady;
  }
  return static_cast<double>(steady) / static_cast<double>(sent.size() - 1);
}

// The loop's share of a core and the steadiness of its frames over one run of kStreamRun.
void measureStream(benchmark::State& state, const Options& options, std::span<const Feed> feeds,
                   std::span<const Destination> destinations, std::atomic<bool>& stop, Clock& clock,
                   const TimedSender& timed) {
  Silent silent;
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = threadCpuSeconds();
  (void)streamFrames(options, {feeds, destinations, clock, silent, stop});
  const double cpu = threadCpuSeconds() - cpuStart;
  const double wall = duration<double>(std::chrono::steady_clock::now() - wallStart).count();

  state.counters["frames"] = static_cast<double>(timed.sent.size());
  state.counters["cpu_share_of_core"] = cpu / wall;
  state.counters["gaps_within_2ms"] = steadyShare(timed.sent, options.rate);
}

void streamAt44HzToThreeDestinations(benchmark::State& state) {
  const Sink artNetSink(kLoopback, kArtNetPort);
  const Sink secondArtNetSink(kSecondLoopback, kArtNetPort);
  const Sink sacnSink(kLoopback, kSacnPort);
  if (!artNetSink.usableFor(state) || !secondArtNetSink.usableFor(state) ||
      !sacnSink.usableFor(state)) {
    return;
  }
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    RunClock clock(stop, kStreamRun);
    ArtNetSender artNet(std::make_unique<UdpSocket>(), kLoopback);
    ArtNetSender secondArtNet(std::make_unique<UdpSocket>(), kSecondLoopback);
    SacnSender::Setup setup;
    setup.source = {deriveCid("bench", 1), "dmxout benchmark"};
    setup.unicast = kLoopback;
    SacnSender sacn(std::make_unique<UdpSocket>(), setup, clock);
    TimedSender timed(artNet, clock);
    const Destination destinations[] = {{timed, {1}}, {secondArtNet, {2}}, {sacn, {1}}};
    BusySource source;
    const Feed feeds[] = {{source, 1}};
    measureStream(state, Options{}, feeds, destinations, stop, clock, timed);
  }
  state.SetLabel("goals: cpu_share_of_core <= 0.001, gaps_within_2ms >= 0.98");
}

void streamAt44HzWith16Universes(benchmark::State& state) {
  const Sink sink(kLoopback, kArtNetPort);
  if (!sink.usableFor(state)) return;
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    RunClock clock(stop, kStreamRun);
    ArtNetSender artNet(std::make_unique<UdpSocket>(), kLoopback);
    TimedSender timed(artNet, clock);
    ManyFeeds many(kManyUniverses);
    const Destination destinations[] = {{timed, many.options.numbersFrom(1)}};
    measureStream(state, many.options, many.feeds, destinations, stop, clock, timed);
  }
  state.SetLabel("goals: cpu_share_of_core <= its floor's + 0.001, gaps_within_2ms >= 0.98");
}

// The floor of the runs above: the same schedule with nothing but a sleep to each frame's time
// and as many bare sendtos of an ArtDmx's size as the run sends packets, on the same thread. On
// a virtual machine the wake alone costs tens of microseconds.
void bareScheduleAt44Hz(benchmark::State& state, unsigned sends) {
  const Sink sink(kLoopback, kArtNetPort);
  if (!sink.usableFor(state)) return;
  UdpSocket socket;
  if (socket.open({}) != 0) {
    state.SkipWithError("cannot open a socket");
    return;
  }
  const std::vector<std::uint8_t> datagram(sizeof(ArtDmxPacket), 0x55);
  const auto period =
      std::chrono::duration_cast<Clock::TimePoint::duration>(std::chrono::seconds(1)) / kMaxRate;
  for (auto _ : state) {
    SteadyClock clock;
    const auto wallStart = clock.now();
    const double cpuStart = threadCpuSeconds();
    for (auto next = wallStart; next < wallStart + kStreamRun; next += period) {
      clock.sleepUntil(next);
      for (unsigned i = 0; i < sends; ++i) (void)socket.sendTo({kLoopback, kArtNetPort}, datagram);
    }
    const double cpu = threadCpuSeconds() - cpuStart;
    const double wall = duration<double>(clock.now() - wallStart).count();
    state.counters["cpu_share_of_core"] = cpu / wall;
  }
}

void registerStreamRun(const char* name, void (*run)(benchmark::State&)) {
  benchmark::RegisterBenchmark(name, run)->Iterations(1)->UseRealTime()->Unit(
      benchmark::kMillisecond);
}

void registerAll() {
  benchmark::RegisterBenchmark("dmxout_frame_artnet", frameToArtNet);
  benchmark::RegisterBenchmark("sendto_530_bytes", sendtoArtDmxSize);
  benchmark::RegisterBenchmark("dmxout_frame_sacn", frameToSacn);
  benchmark::RegisterBenchmark("sendto_638_bytes", sendtoSacnDataSize);
  benchmark::RegisterBenchmark("dmxout_tick_16_artnet", tickTo16ArtNetUniverses);
  benchmark::RegisterBenchmark("sendto_530_bytes_x16", sixteenSendtosOfArtDmxSize);
  benchmark::RegisterBenchmark("dmxout_tick_16_sacn", tickTo16SacnUniverses);
  benchmark::RegisterBenchmark("sendto_638_bytes_x16", sixteenSendtosOfSacnDataSize);
  registerStreamRun("dmxout_44hz_three_destinations", streamAt44HzToThreeDestinations);
  registerStreamRun("bare_44hz_sleep_and_3_sendto",
                    [](benchmark::State& state) { bareScheduleAt44Hz(state, 3); });
  registerStreamRun("dmxout_44hz_16_universes", streamAt44HzWith16Universes);
  registerStreamRun("bare_44hz_sleep_and_16_sendto",
                    [](benchmark::State& state) { bareScheduleAt44Hz(state, kManyUniverses); });
}

const std::vector<CostPair> kPairs = {
    {"dmxout_frame_artnet", "sendto_530_bytes", 1.5},
    {"dmxout_frame_sacn", "sendto_638_bytes", 1.5},
    {"dmxout_tick_16_artnet", "sendto_530_bytes_x16", 1.5},
    {"dmxout_tick_16_sacn", "sendto_638_bytes_x16", 1.5},
};

// Where the system allows (root, or a user namespace), the benchmarks get a network namespace of
// their own with only a loopback interface: their ports cannot meet an olad or another program
// of the machine, and other programs' loopback traffic cannot disturb their times.
void enterOwnNetwork() {
  if (unshare(CLONE_NEWNET) != 0 && (!enterUserNamespace() || unshare(CLONE_NEWNET) != 0)) return;
  (void)bringLoopbackUp();
}

}  // namespace

int main(int argc, char** argv) {
  enterOwnNetwork();
  benchmark::Initialize(&argc, argv);
  registerAll();
  return runWithRatioTable(argc, argv, kPairs);
}
