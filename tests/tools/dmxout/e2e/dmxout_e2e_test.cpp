// End to end: the plug-in publishes levels (through plughost, or a linked-in instance for
// levels plughost refuses), dmxout streams them to a real olad, and the test reads the universe
// back from olad with OLA's client API. olad runs as an unprivileged user with its own
// configuration and only the dummy plugin; the whole test runs in namespaces of its own where
// the system allows (see sandbox.h). Every wait is bounded, and every process is stopped by its
// id, also when a test fails.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <ola/DmxBuffer.h>
#include <ola/client/StreamingClient.h>

#include "bridge/dmx_frame.h"
#include "tests/bridge/linux/other_program.h"
#include "tests/support/child_process.h"
#include "tests/support/foreign_object.h"
#include "tests/tools/dmxout/e2e/e2e_steps.h"
#include "tests/tools/dmxout/e2e/olad_instance.h"
#include "tests/tools/dmxout/e2e/sandbox.h"
#include "tests/tools/dmxout/e2e/udp_arrivals.h"

namespace {

using std::chrono::milliseconds;

constexpr std::uint32_t kUniverse = 1;

OladWorld* world = nullptr;

class OladEnvironment final : public testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(world->sandbox.problem, "");
    if (!world->sandbox.privateShm) {
      (void)std::fprintf(
          stderr, "note: no private /dev/shm here; the test uses the machine's shared block\n");
    }
    world->olad = std::make_unique<OladInstance>(
        world->sandbox, OlaPrograms{OLAD_PROGRAM, OLA_DEV_INFO_PROGRAM, OLA_PATCH_PROGRAM},
        world->work.path());
    ASSERT_EQ(world->olad->prepare(), "");
    ASSERT_EQ(world->olad->start(), "");
    ASSERT_EQ(world->olad->patchDummyOutput(kUniverse), "");
  }

  void TearDown() override { world->olad.reset(); }
};

OladInstance& olad() { return *world->olad; }

LevelPublisher publishing() {
  return {{PLUGHOST_PROGRAM, PLUGIN_LIBRARY, PUBLISH_LEVELS_PROGRAM}, olad().environment(), *world};
}

testing::AssertionResult publishThroughPlughost(const std::vector<Level>& levels) {
  return publishing().throughPlughost(levels);
}

testing::AssertionResult publishAnyLevels(const std::vector<Level>& levels) {
  return publishing().anyLevels(levels);
}

testing::AssertionResult universeShows(const std::map<int, int>& expected,
                                       const std::function<void()>& eachPoll = {}) {
  return universeShows(olad(), kUniverse, expected, eachPoll);
}

// One running dmxout, its output in a file of its own.
class Bridge : public DmxoutRun {
 public:
  explicit Bridge(std::vector<std::string> options)
      : DmxoutRun(DMXOUT_PROGRAM, std::move(options), olad().environment(), world->file("dmxout")) {
  }
};

const std::string kPrefix = "dmxout: ";
const std::string kWaiting =
    kPrefix +
    "waiting for the shared block \"dmx512map_ruk\": no running plug-in instance holds it yet";
const std::string kReading = kPrefix + "reading the shared block \"dmx512map_ruk\"";
const std::string kConnected =
    kPrefix + "connected to olad: sending universe 1, 44 frames a second";
const std::string kLost = kPrefix + "lost the connection to olad; reconnecting";
const std::string kReached = kPrefix + "reached olad again: sending universe 1, 44 frames a second";

// The float above the one nearest 1/255 is published as 1.0000001.
const float kJustOverOneStep = std::nextafter(kOneStep, 1.0F);

}  // namespace

// First, while no plug-in instance has made the block yet.
TEST(Dmxout, WaitsForTheBlockWhenStartedBeforeAnyPlugInInstance) {
  // The test's /dev/shm is its own; in the shared one this clears what earlier tests left.
  if (shm_unlink((std::string("/") + kFrameMappingName).c_str()) != 0) {
    ASSERT_EQ(errno, ENOENT);
  }
  Bridge bridge({});
  ASSERT_TRUE(bridge.says(kWaiting));
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(bridge.timesSaid(kWaiting), 1U) << bridge.said();
  EXPECT_EQ(bridge.timesSaid(kConnected), 0U) << "olad is asked only once there is a frame";

  ASSERT_TRUE(publishThroughPlughost({{1, 0.5F}, {2, 1.0F}}));

  EXPECT_TRUE(universeShows({{1, 127}, {2, 255}}));
  EXPECT_TRUE(bridge.says(kReading));
  EXPECT_TRUE(bridge.says(kConnected));
  EXPECT_EQ(bridge.stop(SIGTERM), 0);
}

// Another user's FIFO under the block's name, before any plug-in instance makes the block: dmxout
// says so once, stops when asked while it waits, and reads the block a plug-in instance makes
// once the FIFO is gone.
TEST(Dmxout, WaitsWhileAnotherUsersFifoCarriesTheBlocksName) {
  if (shm_unlink((std::string("/") + kFrameMappingName).c_str()) != 0) {
    ASSERT_EQ(errno, ENOENT);
  }
  auto fifo = std::make_unique<ForeignObjectAt>(kFrameMappingName, ForeignKind::fifo);
  ASSERT_EQ(fifo->problem, "");
  const std::string waiting =
      kPrefix + "waiting for the shared block \"dmx512map_ruk\": the name carries a FIFO (named " +
      "pipe) of " + ForeignObjectAt::ownerText() +
      ", not shared memory; looking again every second";
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    Bridge waiter({});
    ASSERT_TRUE(waiter.says(waiting));
    EXPECT_EQ(waiter.stop(signal), 0);
  }
  Bridge bridge({});
  ASSERT_TRUE(bridge.says(waiting));

  fifo.reset();
  ASSERT_TRUE(publishThroughPlughost({{1, 0.5F}}));

  EXPECT_TRUE(universeShows({{1, 127}}));
  EXPECT_TRUE(bridge.says(kReading));
  EXPECT_EQ(bridge.timesSaid(waiting), 1U) << bridge.said();
  EXPECT_EQ(bridge.stop(SIGTERM), 0);
}

TEST(Dmxout, LevelsSetThroughThePlugInBecomeSlots) {
  const std::vector<SlotCase> cases = {
      {{1, 0.0F}, 0},               // published 0.0
      {{2, kJustUnderOneStep}, 0},  // published 0.99999994
      {{3, kOneStep}, 1},           // published 1.0
      {{4, kJustOverOneStep}, 1},   // published 1.0000001
      {{5, 0.25F}, 63},             // 63.75
      {{6, 0.5F}, 127},             // 127.5
      {{7, 0.999F}, 254},           // 254.745
      {{8, 1.0F}, 255},             // 255.0
  };
  Bridge bridge({});

  ASSERT_TRUE(publishThroughPlughost(levelsOf(cases)));

  EXPECT_TRUE(universeShows(slotsOf(cases)));
  EXPECT_EQ(bridge.stop(SIGTERM), 0);
}

TEST(Dmxout, LevelsOutsideTheRangeAreClampedAndNaNSendsZero) {
  const std::vector<SlotCase> cases = {
      {{1, -0.5F}, 0},                                    // published -127.5
      {{2, -std::numeric_limits<float>::infinity()}, 0},  // -inf
      {{3, 1.5F}, 255},                                   // 382.5
      {{4, 1e9F}, 255},                                   // 2.55e11
      {{5, std::numeric_limits<float>::quiet_NaN()}, 0},  // NaN
      {{6, 0.5F}, 127},                                   // in range, in the same frame
  };
  Bridge bridge({});

  ASSERT_TRUE(publishAnyLevels(levelsOf(cases)));

  EXPECT_TRUE(universeShows(slotsOf(cases)));
  EXPECT_EQ(bridge.stop(SIGTERM), 0);
}

TEST(Dmxout, WideChannelsCarryTheUnroundedLevelInSixteenBits) {
  struct WideCase {
    Level level;
    int coarse;
    int fine;
  };
  // 16-bit value = level x 65535; channel 10's fine slot 11 ignores channel 11's own level;
  // channel 30 is an ordinary 8-bit channel beside them.
  const WideCase cases[] = {
      {{1, 0.5F}, 0x7F, 0xFF},     // 32767
      {{5, 0.25F}, 0x3F, 0xFF},    // 16383
      {{10, 1.0F}, 0xFF, 0xFF},    // 65535
      {{20, 0.0F}, 0x00, 0x00},    // 0
      {{40, 0.001F}, 0x00, 0x41},  // 65
      // Published as 0.99999994, an 8-bit 0; x 257 = 256.99998, so the coarse byte is 1.
      {{511, kJustUnderOneStep}, 0x01, 0x00},
  };
  Bridge bridge({"--wide", "1,5,10,20,40,511"});
  std::vector<Level> levels{{11, 0.0F}, {30, 0.5F}};
  std::map<int, int> slots{{30, 127}};
  for (const WideCase& row : cases) {
    levels.push_back(row.level);
    slots[row.level.channel] = row.coarse;
    slots[row.level.channel + 1] = row.fine;
  }

  ASSERT_TRUE(publishThroughPlughost(levels));

  EXPECT_TRUE(universeShows(slots));
  EXPECT_EQ(bridge.stop(SIGTERM), 0);
}

TEST(Dmxout, CarriesOnWhenOladIsKilledAndRestartedMidStream) {
  Bridge bridge({});
  ASSERT_TRUE(publishThroughPlughost({{1, 0.2F}}));
  ASSERT_TRUE(universeShows({{1, 51}}));

  olad().kill();
  ASSERT_TRUE(bridge.says(kLost));
  // Long enough for several attempts to reach the missing olad.
  std::this_thread::sleep_for(milliseconds(1500));
  ASSERT_EQ(olad().start(), "");
  ASSERT_EQ(olad().patchDummyOutput(kUniverse), "");
  ASSERT_TRUE(publishThroughPlughost({{1, 0.8F}}));

  EXPECT_TRUE(universeShows({{1, 204}}));
  EXPECT_TRUE(bridge.says(kReached));
  EXPECT_EQ(bridge.timesSaid(kLost), 1U) << bridge.said();
  EXPECT_EQ(bridge.timesSaid(kReached), 1U) << bridge.said();
  EXPECT_TRUE(bridge.running());
  EXPECT_EQ(bridge.stop(SIGTERM), 0);
}

namespace {

// The TCP buffers of the test's own network made small, so that olad's connection fills within a
// fraction of a second once olad stops reading, as a long stop fills the usual ones. olad is
// started again for it, as its connections take their buffers from its listening socket; the
// usual buffers, and an olad with them, are back at the end.
class SmallTcpBuffers {
 public:
  SmallTcpBuffers() {
    for (const char* file : kFiles) {
      saved.push_back(readFile(file));
      std::ofstream(file) << "4096 4096 4096\n";
    }
    restartOlad();
  }
  ~SmallTcpBuffers() {
    for (std::size_t i = 0; i < saved.size(); ++i) std::ofstream(kFiles[i]) << saved[i];
    restartOlad();
  }
  SmallTcpBuffers(const SmallTcpBuffers&) = delete;
  SmallTcpBuffers& operator=(const SmallTcpBuffers&) = delete;

 private:
  static void restartOlad() {
    olad().kill();
    EXPECT_EQ(olad().start(), "");
    EXPECT_EQ(olad().patchDummyOutput(kUniverse), "");
  }

  static constexpr const char* kFiles[] = {"/proc/sys/net/ipv4/tcp_rmem",
                                           "/proc/sys/net/ipv4/tcp_wmem"};
  std::vector<std::string> saved;
};

// olad stopped as kill -STOP stops it, and sent on again when the test ends, however it ends.
class StoppedOlad {
 public:
  explicit StoppedOlad(pid_t olad) : olad(olad) { stopped = ::kill(olad, SIGSTOP) == 0; }
  ~StoppedOlad() { goOn(); }
  StoppedOlad(const StoppedOlad&) = delete;
  StoppedOlad& operator=(const StoppedOlad&) = delete;

  void goOn() {
    if (stopped) (void)::kill(olad, SIGCONT);
    stopped = false;
  }
  bool stopped = false;

 private:
  pid_t olad;
};

}  // namespace

// olad stopped for seconds, as a hung or swapped-out olad is, while dmxout also sends Art-Net
// and sACN: those go on at 44 frames a second without a gap, and olad gets the frames again once
// it goes on. The receivers of both are the test's own sockets (ArtDmx of 530 bytes, E1.31 data
// packets of 638). The stop takes three seconds, time for the connection to fill and for more
// than one attempt to reach olad again.
TEST(Dmxout, KeepsTheOtherDestinationsGoingWhileOladIsStopped) {
  ASSERT_TRUE(world->sandbox.privateNetwork) << "the test sets the TCP buffers of its network";
  const SmallTcpBuffers small;
  const UdpArrivals artNet(6454, 530);
  const UdpArrivals sacn(5568, 638);
  ASSERT_EQ(artNet.problem(), "");
  ASSERT_EQ(sacn.problem(), "");
  Bridge bridge({"--ola", "--artnet", "127.0.0.1", "--sacn", "127.0.0.1"});
  ASSERT_TRUE(publishThroughPlughost({{1, 0.2F}}));
  ASSERT_TRUE(universeShows({{1, 51}}));

  StoppedOlad stopped(olad().id());
  ASSERT_TRUE(stopped.stopped);
  const auto stoppedAt = UdpArrivals::Clock::now();
  std::this_thread::sleep_for(milliseconds(3000));
  const auto goneOnAt = UdpArrivals::Clock::now();
  stopped.goOn();

  for (const auto& [name, arrivals] : {std::pair{"Art-Net", &artNet}, std::pair{"sACN", &sacn}}) {
    SCOPED_TRACE(name);
    const auto whileStopped = arrivals->between(stoppedAt, goneOnAt);
    EXPECT_LE(longestGap(whileStopped, stoppedAt, goneOnAt), milliseconds(100));
    EXPECT_GE(whileStopped.size(), 3U * 40) << "44 frames a second";
  }
  ASSERT_TRUE(publishThroughPlughost({{1, 0.8F}}));
  EXPECT_TRUE(universeShows({{1, 204}}));
  EXPECT_TRUE(bridge.running());
  EXPECT_EQ(bridge.stop(SIGTERM), 0);
}

TEST(Dmxout, StopsCleanlyOnSignalsAndBlacksOutWhenAsked) {
  struct StopCase {
    int signal;
    bool blackout;
    std::string line;  // what it says it sent last
  };
  const StopCase cases[] = {
      {SIGINT, false,
       "stopped without a blackout (--blackout-on-exit sends one): olad got nothing after the "
       "last frame"},
      {SIGTERM, true, "stopped: olad got a blackout"},
  };
  for (const StopCase& stop : cases) {
    SCOPED_TRACE(stop.signal == SIGINT ? "SIGINT" : "SIGTERM, --blackout-on-exit");
    Bridge bridge(stop.blackout ? std::vector<std::string>{"--blackout-on-exit"}
                                : std::vector<std::string>{});
    ASSERT_TRUE(publishThroughPlughost({{1, 1.0F}, {2, 0.5F}}));
    ASSERT_TRUE(universeShows({{1, 255}, {2, 127}}));
    // Signalled before its handlers are in place, dmxout would just end; and olad keeps the
    // levels of the run before, so only the started line tells that this one runs.
    ASSERT_TRUE(bridge.says(kConnected));

    EXPECT_EQ(bridge.stop(stop.signal), 0);

    EXPECT_EQ(bridge.timesSaid(kPrefix + stop.line + "\n"), 1U) << bridge.said();
    if (stop.blackout) {
      EXPECT_TRUE(universeShows({{1, 0}, {2, 0}}));
    }
  }
}

// The grand master through to olad, a --wide pair as one 16-bit value: 65535 x 0.5 = 32767.5
// goes up to 0x8000, 255 x 0.5 = 127.5 up to 128.
TEST(Dmxout, ScalesTheSlotsByTheGrandMaster) {
  Bridge bridge({"--master", "50%", "--wide", "1", "--verbose", "--status-interval", "1"});

  ASSERT_TRUE(publishThroughPlughost({{1, 1.0F}, {2, 0.0F}, {3, 1.0F}, {4, 0.5F}}));

  EXPECT_TRUE(universeShows({{1, 0x80}, {2, 0x00}, {3, 128}, {4, 64}}));
  EXPECT_TRUE(bridge.says("; master 50%; olad: "));
  EXPECT_EQ(bridge.stop(SIGTERM), 0);
}

TEST(Dmxout, SendsAtThePriorityItIsGiven) {
  // Another source of the universe holds channel 1 at 7, at priority 150, and keeps sending, as
  // olad leaves out a source that has been silent for 2.5 s. olad passes on the source with the
  // higher priority.
  ola::client::StreamingClient::Options clientOptions;
  clientOptions.auto_start = false;
  ola::client::StreamingClient other(clientOptions);
  ASSERT_TRUE(other.Setup());
  std::vector<std::uint8_t> otherSlots(kChannelCount, 0);
  otherSlots[0] = 7;
  const ola::DmxBuffer otherFrame(otherSlots.data(), kChannelCount);
  ola::client::StreamingClient::SendArgs otherArgs;
  otherArgs.priority = 150;
  const auto sendOther = [&] { ASSERT_TRUE(other.SendDMX(kUniverse, otherFrame, otherArgs)); };
  ASSERT_TRUE(publishThroughPlughost({{1, 0.5F}}));

  for (const auto& [priority, slot] : {std::pair{"200", 127}, std::pair{"100", 7}}) {
    SCOPED_TRACE(std::string("--priority ") + priority);
    sendOther();
    Bridge bridge({"--priority", priority});
    ASSERT_TRUE(bridge.says(kConnected));

    EXPECT_TRUE(universeShows({{1, slot}}, sendOther));
    EXPECT_EQ(bridge.stop(SIGTERM), 0);
  }
}

// The patch is looked at every two seconds: each change takes up to that long to be said.
TEST(Dmxout, SaysWhenOladHasNoOutputPortForTheUniverseAndWhenThatChanges) {
  const std::string nowhere =
      "olad has no output port patched to universe 2: the frames go nowhere";
  const std::string goingNowhere =
      " sent, but no output port is patched to universe 2: the frames go nowhere";
  const std::string outNow =
      "olad now has 1 output port patched to universe 2: the frames go out now";
  const std::string outAgain =
      "olad now has 1 output port patched to universe 2: the frames go out again";
  ASSERT_TRUE(publishThroughPlughost({{1, 0.5F}}));
  Bridge bridge({"--universe", "2", "--verbose", "--status-interval", "1"});

  ASSERT_TRUE(bridge.says(kPrefix + "connected to olad, but " + nowhere));
  EXPECT_EQ(bridge.timesSaid("sending universe 2"), 0U) << bridge.said();
  // --verbose: a status line a second, whose count of frames says where they go.
  EXPECT_TRUE(bridge.says("; olad: "));
  EXPECT_TRUE(bridge.says(goingNowhere));

  // The frames never went out before the first patch.
  ASSERT_EQ(olad().patchDummyOutput(2), "");
  EXPECT_TRUE(bridge.says(kPrefix + outNow));
  EXPECT_TRUE(universeShows(olad(), 2, {{1, 127}}));

  // The dummy device has one output port: patching it back to universe 1 leaves 2 without.
  ASSERT_EQ(olad().patchDummyOutput(kUniverse), "");
  EXPECT_TRUE(bridge.says(kPrefix + nowhere));
  ASSERT_EQ(olad().patchDummyOutput(2), "");
  EXPECT_TRUE(bridge.says(kPrefix + outAgain));
  EXPECT_EQ(bridge.stop(SIGTERM), 0);
  EXPECT_EQ(bridge.timesSaid(nowhere), 2U) << "said once for each change, not for every check";
  EXPECT_EQ(bridge.timesSaid(outNow), 1U) << bridge.said();
  ASSERT_EQ(olad().patchDummyOutput(kUniverse), "");
}

// With several universes each is watched on its own: the started line names those without an
// output port, and one move of the patch is news for both universes it concerns. Universe 2's
// block does not exist here: olad is asked about it all the same.
TEST(Dmxout, SaysForEachOfSeveralUniversesWhetherOladHasAnOutputPortForIt) {
  ASSERT_TRUE(publishThroughPlughost({{1, 0.5F}}));
  Bridge bridge({"--universes", "1-2"});

  ASSERT_TRUE(bridge.says(kPrefix + "connected to olad, but olad has no output port patched to "
                                    "universe 2: the frames go nowhere"));
  EXPECT_TRUE(universeShows({{1, 127}}));

  ASSERT_EQ(olad().patchDummyOutput(2), "");
  EXPECT_TRUE(bridge.says(kPrefix +
                          "olad has no output port patched to universe 1: the frames go nowhere"));
  EXPECT_TRUE(bridge.says(
      kPrefix + "olad now has 1 output port patched to universe 2: the frames go out now"));
  ASSERT_EQ(olad().patchDummyOutput(kUniverse), "");
  EXPECT_EQ(bridge.stop(SIGTERM), 0);
}

// Another program removes the block, shrinks it, replaces it and closes it to everyone while
// dmxout streams: dmxout lives through all of it and sends what the block that carries the name
// holds, within about a second of each change.
TEST(Dmxout, FollowsTheBlockThroughWhatOtherProgramsDoToIt) {
  const OtherProgram other(kFrameMappingName);
  Bridge bridge({});
  ASSERT_TRUE(publishThroughPlughost({{1, 0.2F}}));
  ASSERT_TRUE(universeShows({{1, 51}}));

  other.remove();
  ASSERT_TRUE(publishThroughPlughost({{1, 0.4F}}));  // makes a new block
  EXPECT_TRUE(universeShows({{1, 102}}));
  EXPECT_TRUE(bridge.says(kPrefix + "the shared block \"dmx512map_ruk\" was replaced"));

  other.truncateTo(100);
  std::this_thread::sleep_for(milliseconds(1200));  // dmxout reads past the end meanwhile
  ASSERT_TRUE(bridge.running());
  EXPECT_TRUE(bridge.says(kPrefix + "the shared block \"dmx512map_ruk\" shrank to 100 bytes"));
  ASSERT_TRUE(publishThroughPlughost({{1, 0.6F}}));  // grows it back to a frame
  EXPECT_TRUE(universeShows({{1, 153}}));

  other.replaceWith(240.0F);
  EXPECT_TRUE(universeShows({{1, 240}, {512, 240}}));

  other.setMode(0);
  ASSERT_TRUE(publishThroughPlughost({{1, 0.8F}}));
  EXPECT_TRUE(universeShows({{1, 204}}));
  other.setMode(0600);

  EXPECT_TRUE(bridge.running());
  EXPECT_EQ(bridge.stop(SIGTERM), 0);
}

TEST(Dmxout, AnswersBadOptionsWithOneLineAndExitCode2) {
  const std::vector<std::string> cases[] = {
      {"--rate", "45"}, {"--wide", "512"}, {"--priority"}, {"--universe", "x"}, {"--nope"}};
  for (const auto& options : cases) {
    std::vector<std::string> args{DMXOUT_PROGRAM};
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun run = runProgram({args, olad().environment(), {}, {}, 0}, world->file("options"),
                                   std::chrono::milliseconds(10000));
    EXPECT_EQ(run.exitCode, 2) << options[0];
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    EXPECT_EQ(run.output.rfind(kPrefix, 0), 0U) << run.output;
  }
}

int main(int argc, char** argv) {
  return runOladTests(argc, argv, OLAD_TEST_USER, world, new OladEnvironment);
}
