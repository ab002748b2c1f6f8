// End to end over the network: the plug-in publishes levels (through plughost, or a linked-in
// instance for levels plughost refuses), dmxout sends them as Art-Net and sACN, and a real olad
// receives them on the input ports of its own Art-Net and E1.31 plugins; the test reads the
// universes back through OLA's client API. Beside it, tshark captures what dmxout sends and
// Wireshark's dissectors decode it. Everything runs in network and mount namespaces of the test's
// own, on a veth pair made there (see veth_network.h); no packet leaves them.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <csignal>
#include <limits>
#include <map>
#include <memory>
#include <thread>

#include "bridge/dmx_frame.h"
#include "tests/tools/dmxout/e2e/e2e_steps.h"
#include "tests/tools/dmxout/e2e/olad_instance.h"
#include "tests/tools/dmxout/e2e/packet_capture.h"
#include "tests/tools/dmxout/e2e/sandbox.h"
#include "tests/tools/dmxout/e2e/veth_network.h"
#include "tests/tools/dmxout/packet_bytes.h"
#include "tools/dmxout/net/network.h"
#include "tools/dmxout/sacn/cid.h"
#include "tools/dmxout/sacn/e131_packet.h"

namespace {

using std::chrono::milliseconds;

// olad's Art-Net plugin runs with net 1 and sub-net 2, so its input port patched to OLA universe
// 1 listens on Port-Address 1:2:1 (289). Its E1.31 input port patched to universe 7 listens on
// sACN universe 7.
constexpr std::uint32_t kArtNetOlaUniverse = 1;
constexpr const char* kPortAddress = "1:2:1";
constexpr std::uint32_t kSacnUniverse = 7;
const VethNetwork kNetwork;

OladWorld* world = nullptr;

OladInstance& olad() { return *world->olad; }

std::string patchInputs() {
  std::string problem = olad().patchInput("ArtNet", 0, kArtNetOlaUniverse);
  if (problem.empty()) problem = olad().patchInput("E1.31", 0, kSacnUniverse);
  return problem;
}

class ReceiverEnvironment final : public testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(world->sandbox.problem, "");
    ASSERT_TRUE(world->sandbox.privateNetwork)
        << "the network tests make interfaces and need a network namespace of their own";
    OladPlugins plugins;
    plugins.networkAddress = kNetwork.address;
    plugins.artNetNet = 1;
    plugins.artNetSubNet = 2;
    world->olad = std::make_unique<OladInstance>(
        world->sandbox, OlaPrograms{OLAD_PROGRAM, OLA_DEV_INFO_PROGRAM, OLA_PATCH_PROGRAM},
        world->work.path(), plugins);
    ASSERT_EQ(makeVethNetwork(kNetwork, IP_PROGRAM, olad().environment(), world->file("ip")), "");
    ASSERT_EQ(olad().prepare(), "");
    ASSERT_EQ(olad().start(), "");
    ASSERT_EQ(patchInputs(), "");
  }

  void TearDown() override { world->olad.reset(); }
};

LevelPublisher publishing() {
  return {{PLUGHOST_PROGRAM, PLUGIN_LIBRARY, PUBLISH_LEVELS_PROGRAM}, olad().environment(), *world};
}

testing::AssertionResult publishThroughPlughost(const std::vector<Level>& levels) {
  return publishing().throughPlughost(levels);
}

testing::AssertionResult publishAnyLevels(const std::vector<Level>& levels) {
  return publishing().anyLevels(levels);
}

class Dmxout : public DmxoutRun {
 public:
  explicit Dmxout(std::vector<std::string> options)
      : DmxoutRun(DMXOUT_PROGRAM, std::move(options), olad().environment(), world->file("dmxout")) {
  }
};

const std::vector<std::string> kArtNetUnicast = {"--artnet", kNetwork.address, "--artnet-universe",
                                                 kPortAddress};
const std::vector<std::string> kSacnUnicast = {"--sacn", kNetwork.address, "--sacn-universe",
                                               std::to_string(kSacnUniverse)};
const std::vector<std::string> kSacnMulticast = {"--sacn", "--interface", kNetwork.address,
                                                 "--sacn-universe", std::to_string(kSacnUniverse)};

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

const SlotCase kLevelTable[] = {
    {{1, 0.0F}, 0},   {{2, kJustUnderOneStep}, 0}, {{3, kOneStep}, 1},
    {{4, 0.5F}, 127}, {{5, 0.999F}, 254},          {{6, 1.0F}, 255},
};

// A second sACN source of the universe, sent from the test itself, unicast to olad.
class OtherSacnSource {
 public:
  OtherSacnSource(int priority, std::uint8_t channel1) : priority(priority) {
    slots[0] = channel1;
    (void)socket.open({});
  }

  void send() {
    encodeE131Data(packet, {kOtherCid, "the test's other source"}, kSacnUniverse, priority,
                   sequence++, 0, slots);
    (void)socket.sendTo({*parseIpv4(kNetwork.address), kSacnPort}, bytesOf(packet));
  }

 private:
  static constexpr Cid kOtherCid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  UdpSocket socket;
  E131DataPacket packet{};
  Universe slots{};
  int priority;
  std::uint8_t sequence = 0;
};

CaptureSetup captureSetup(const std::string& file) {
  return {TSHARK_PROGRAM, kNetwork, olad().environment(), file, world->file("tshark")};
}

using Row = CapturedRow;

int number(const Row& row, const std::string& field) { return fieldNumber(row, field); }

constexpr const char* kCaptureCid = "6e0d2b9c-0f1a-4b3c-8d4e-5f6a7b8c9d0e";
const Cid kCaptureCidBytes = *parseCid(kCaptureCid);

// A universe discovery packet of the capture's source (Wireshark 4.0 shows them as data).
bool isOurDiscovery(const std::vector<std::uint8_t>& payload) {
  return payload.size() >= 120 && big32(payload, 18) == 8 &&
         std::equal(kCaptureCidBytes.begin(), kCaptureCidBytes.end(), payload.begin() + 22);
}

}  // namespace

// First, while no plug-in instance has made the block yet.
TEST(NetworkDestinations, WaitForTheBlockWhenStartedBeforeAnyPlugInInstance) {
  if (shm_unlink((std::string("/") + kFrameMappingName).c_str()) != 0) {
    ASSERT_EQ(errno, ENOENT);
  }
  Dmxout dmxout(joined(kArtNetUnicast, kSacnUnicast));
  ASSERT_TRUE(dmxout.says("no running plug-in instance holds it yet"));

  ASSERT_TRUE(publishThroughPlughost({{1, 0.5F}, {2, 1.0F}}));

  EXPECT_TRUE(universeShows(olad(), kArtNetOlaUniverse, {{1, 127}, {2, 255}}));
  EXPECT_TRUE(universeShows(olad(), kSacnUniverse, {{1, 127}, {2, 255}}));
  EXPECT_EQ(dmxout.stop(SIGTERM), 0);
}

TEST(NetworkDestinations, EachCarriesTheLevelsSetThroughThePlugIn) {
  struct Route {
    const char* name;
    std::vector<std::string> options;
    std::uint32_t olaUniverse;
    std::string started;
  };
  const Route routes[] = {
      {"Art-Net unicast", kArtNetUnicast, kArtNetOlaUniverse,
       "sending Art-Net to 198.18.0.2: Port-Address 289 (net 1, sub-net 2, universe 1)"},
      {"Art-Net broadcast",
       {"--artnet", "198.18.0.255", "--artnet-universe", "289"},
       kArtNetOlaUniverse,
       "sending Art-Net to 198.18.0.255: Port-Address 289"},
      {"sACN unicast", kSacnUnicast, kSacnUniverse,
       "sending sACN to 198.18.0.2: universe 7 at priority 100"},
      {"sACN multicast", kSacnMulticast, kSacnUniverse,
       "sending sACN to 239.255.0.7 (multicast): universe 7"},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    ASSERT_TRUE(publishThroughPlughost(levelsOf(kLevelTable)));
    Dmxout dmxout(route.options);

    EXPECT_TRUE(universeShows(olad(), route.olaUniverse, slotsOf(kLevelTable)));
    EXPECT_TRUE(dmxout.says(route.started));
    EXPECT_EQ(dmxout.stop(SIGTERM), 0);
    // The next route starts from a dark universe.
    ASSERT_TRUE(publishThroughPlughost({{1, 0.0F}, {4, 0.0F}, {5, 0.0F}, {6, 0.0F}}));
  }
}

TEST(NetworkDestinations, GetTheSameFrameAtOnceWithClampingNaNAndWideChannels) {
  const SlotCase cases[] = {
      {{1, -0.5F}, 0},  {{2, 1.5F}, 255},   {{3, std::numeric_limits<float>::quiet_NaN()}, 0},
      {{4, 0.25F}, 63}, {{10, 0.5F}, 0x7F},  // wide: 32767
  };
  Dmxout dmxout(joined(joined(kArtNetUnicast, kSacnMulticast), {"--wide", "10"}));

  ASSERT_TRUE(publishAnyLevels(levelsOf(cases)));

  std::map<int, int> slots = slotsOf(cases);
  slots[11] = 0xFF;
  EXPECT_TRUE(universeShows(olad(), kArtNetOlaUniverse, slots));
  EXPECT_TRUE(universeShows(olad(), kSacnUniverse, slots));
  EXPECT_EQ(dmxout.stop(SIGTERM), 0);
}

TEST(NetworkDestinations, SacnWinsOrLosesOladsMergeByItsPriority) {
  // The other source holds channel 1 at 7, at priority 150, and keeps sending: olad drops a
  // source that has been silent for 2.5 s.
  OtherSacnSource other(150, 7);
  const auto sendOther = [&] { other.send(); };
  ASSERT_TRUE(publishThroughPlughost({{1, 0.5F}}));

  for (const auto& [priority, slot] : {std::pair{"200", 127}, std::pair{"100", 7}}) {
    SCOPED_TRACE(std::string("--priority ") + priority);
    sendOther();
    Dmxout dmxout(joined(kSacnUnicast, {"--priority", priority}));
    // Where the other source wins, the universe shows its level before dmxout sends anything.
    ASSERT_TRUE(dmxout.says("sending sACN to 198.18.0.2"));

    EXPECT_TRUE(universeShows(olad(), kSacnUniverse, {{1, slot}}, sendOther));
    EXPECT_EQ(dmxout.stop(SIGTERM), 0);
  }
}

TEST(NetworkDestinations, SacnEndsItsStreamSoThatOladDropsTheSourceAtOnce) {
  // olad holds a silent source for 2.5 s; one that says its stream ended it drops at once, and
  // the other source's level shows.
  OtherSacnSource other(100, 7);
  const auto sendOther = [&] { other.send(); };
  ASSERT_TRUE(publishThroughPlughost({{1, 0.5F}}));
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    Dmxout dmxout(joined(kSacnMulticast, {"--priority", "200"}));
    ASSERT_TRUE(universeShows(olad(), kSacnUniverse, {{1, 127}}, sendOther));

    EXPECT_EQ(dmxout.stop(signal), 0);

    EXPECT_TRUE(universeShows(olad(), kSacnUniverse, {{1, 7}}, sendOther, milliseconds(1500)));
    EXPECT_TRUE(
        dmxout.says("dmxout: stopped without a blackout (--blackout-on-exit sends one): "
                    "sACN to 239.255.0.7 (multicast) got the end-of-stream packets\n"));
  }
}

TEST(NetworkDestinations, CarryOnWhenTheReceiverIsRestartedMidStream) {
  Dmxout dmxout(joined(kArtNetUnicast, kSacnUnicast));
  ASSERT_TRUE(publishThroughPlughost({{1, 0.2F}}));
  ASSERT_TRUE(universeShows(olad(), kSacnUniverse, {{1, 51}}));

  olad().kill();
  std::this_thread::sleep_for(milliseconds(500));
  ASSERT_EQ(olad().start(), "");
  ASSERT_EQ(patchInputs(), "");
  ASSERT_TRUE(publishThroughPlughost({{1, 0.8F}}));

  EXPECT_TRUE(universeShows(olad(), kArtNetOlaUniverse, {{1, 204}}));
  EXPECT_TRUE(universeShows(olad(), kSacnUniverse, {{1, 204}}));
  EXPECT_TRUE(dmxout.running());
  // An absent receiver is no error of UDP's.
  EXPECT_EQ(dmxout.timesSaid("cannot send"), 0U) << dmxout.said();
  EXPECT_EQ(dmxout.stop(SIGTERM), 0);
}

TEST(NetworkDestinations, SayOnceWhenTheNetworkGoesDownAndSendAgainWhenItComesBack) {
  const auto device = [](bool up) {
    return setVethDevice(kNetwork, up, IP_PROGRAM, olad().environment(), world->file("ip"));
  };
  ASSERT_TRUE(publishThroughPlughost({{1, 0.3F}}));
  Dmxout dmxout({"--sacn", "--sacn-universe", std::to_string(kSacnUniverse)});
  ASSERT_TRUE(universeShows(olad(), kSacnUniverse, {{1, 76}}));

  // Down, the device takes the multicast route with it: there is no way to the group.
  ASSERT_EQ(device(false), "");
  EXPECT_TRUE(
      dmxout.says("cannot send sACN to 239.255.0.7 (multicast): Network is unreachable; "
                  "retrying"));
  // Long enough for several attempts with the backoff.
  std::this_thread::sleep_for(milliseconds(1500));
  ASSERT_EQ(device(true), "");
  ASSERT_TRUE(publishThroughPlughost({{1, 0.6F}}));

  EXPECT_TRUE(universeShows(olad(), kSacnUniverse, {{1, 153}}));
  EXPECT_TRUE(dmxout.says("sending again sACN to 239.255.0.7 (multicast)"));
  EXPECT_EQ(dmxout.timesSaid("cannot send"), 1U) << dmxout.said();
  EXPECT_TRUE(dmxout.running());
  EXPECT_EQ(dmxout.stop(SIGTERM), 0);
}

TEST(NetworkDestinations, AreRefusedWithOneLineAndExitCode2WhenTheyCannotBeUsed) {
  const std::vector<std::string> cases[] = {
      {"--artnet", "no-such-node.invalid"},
      {"--sacn", "::1"},
      {"--sacn", "--interface", "198.18.0.99"},
      {"--artnet", "198.18.0.2", "--universe", "32768"},
      {"--sacn", "--universe", "0"},
      {"--sacn", "--priority", "201"},
      {"--sacn", "198.18.0.255"},
      {"--sacn", "255.255.255.255"},
      // Options that would mean nothing here.
      {"--artnet", "198.18.0.2:6454"},
      {"--artnet", "0.0.0.0"},
      {"--sacn", "198.18.0.2", "--ttl", "2"},
      {"--sacn", "239.255.0.8", "--sacn-universe", "7"},
  };
  for (const auto& options : cases) {
    std::vector<std::string> args{DMXOUT_PROGRAM};
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun run = runProgram({args, olad().environment(), {}, {}, 0}, world->file("options"),
                                   milliseconds(10000));
    EXPECT_EQ(run.exitCode, 2) << options[1];
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    EXPECT_EQ(run.output.rfind("dmxout: ", 0), 0U) << run.output;
  }
}

// The route probe meets what a send of the same socket meets: the veth network's broadcast
// address is refused to a socket that may not broadcast (sACN's) and allowed to one that may
// (Art-Net's), and a unicast address to both.
TEST(NetworkDestinations, TheRouteProbeAnswersWhatASendWouldMeet) {
  const std::uint8_t junk[] = {'p', 'r', 'o', 'b', 'e'};
  for (const char* to : {"198.18.0.2", "198.18.0.255", "255.255.255.255"}) {
    for (const bool broadcast : {false, true}) {
      SCOPED_TRACE(std::string(to) + (broadcast ? " with SO_BROADCAST" : " without SO_BROADCAST"));
      SocketSettings settings;
      settings.broadcast = broadcast;
      UdpSocket socket;
      ASSERT_EQ(socket.open(settings), 0);
      const Ipv4Endpoint endpoint{*parseIpv4(to), 9};
      EXPECT_EQ(socket.checkRoute(endpoint), socket.sendTo(endpoint, junk));
    }
  }
  EXPECT_TRUE(isBroadcastAddress(*parseIpv4("198.18.0.255")));
  EXPECT_FALSE(isBroadcastAddress(*parseIpv4("198.18.0.2")));
}

// The universe's multicast group is given by its address here: it goes out as multicast, through
// the interface, with discovery to the discovery group, as --sacn alone does.
TEST(Capture, WiresharkDecodesEveryPacketAsItIsMeantToBe) {
  ASSERT_TRUE(publishThroughPlughost({{1, 0.5F}}));
  PacketCapture capture(captureSetup(world->work.path() + "/dmxout.pcapng"));
  ASSERT_TRUE(capture.started());
  {
    Dmxout dmxout(joined(joined(kArtNetUnicast, {"--sacn", "239.255.0.7", "--interface",
                                                 kNetwork.address, "--sacn-universe", "7"}),
                         {"--sacn", kNetwork.address, "--cid", kCaptureCid, "--priority", "150"}));
    ASSERT_TRUE(universeShows(olad(), kArtNetOlaUniverse, {{1, 127}}));
    ASSERT_TRUE(universeShows(olad(), kSacnUniverse, {{1, 127}}));
    // Half a second more: a few dozen packets to each destination.
    std::this_thread::sleep_for(milliseconds(500));
    ASSERT_EQ(dmxout.stop(SIGINT), 0);
  }
  ASSERT_TRUE(capture.finish());
  std::string problem;
  const std::vector<Row> rows =
      decodeCapture(captureSetup(capture.file()), world->file("decode"), problem);
  ASSERT_EQ(problem, "");

  std::vector<Row> artNet;
  std::map<std::string, std::vector<Row>> sacnData;  // by destination
  std::map<std::string, std::vector<std::vector<std::uint8_t>>> discovery;
  for (const Row& row : rows) {
    SCOPED_TRACE("frame " + row.at("frame.number"));
    const auto payload = hexBytes(row.at("udp.payload"));
    if (row.at("artnet.header.opcode") == "0x5000") {
      artNet.push_back(row);
    } else if (row.at("acn.cid") == kCaptureCid) {
      sacnData[row.at("ip.dst")].push_back(row);
    } else if (isOurDiscovery(payload)) {
      discovery[row.at("ip.dst")].push_back(payload);
    } else {
      continue;  // the probes, and olad's own Art-Net
    }
    // "Possible traceroute" is about a source port in 33434-33534, not about the packet.
    const std::string& expert = row.at("_ws.expert.message");
    EXPECT_TRUE(expert.empty() || expert.find("traceroute") != std::string::npos) << expert;
    EXPECT_EQ(row.at("_ws.malformed.expert"), "");
  }

  ASSERT_GE(artNet.size(), 10U);
  for (std::size_t i = 0; i < artNet.size(); ++i) {
    SCOPED_TRACE("ArtDmx " + std::to_string(i));
    EXPECT_EQ(number(artNet[i], "artnet.header.protver"), 14);
    EXPECT_EQ(number(artNet[i], "artnet.output.universe"), 289);
    EXPECT_EQ(number(artNet[i], "artnet.output.length"), 512);
    if (i > 0) {
      const int previous = number(artNet[i - 1], "artnet.output.sequence");
      EXPECT_EQ(number(artNet[i], "artnet.output.sequence"), previous == 255 ? 1 : previous + 1);
    }
  }

  const std::string host = hostName();
  for (const std::string destination : {"239.255.0.7", "198.18.0.2"}) {
    SCOPED_TRACE(destination);
    const auto& data = sacnData[destination];
    ASSERT_GE(data.size(), 10U);
    for (std::size_t i = 0; i < data.size(); ++i) {
      SCOPED_TRACE("data packet " + std::to_string(i));
      EXPECT_EQ(number(data[i], "acn.dmx.priority"), 150);
      EXPECT_EQ(number(data[i], "acn.dmx.universe"), 7);
      EXPECT_EQ(number(data[i], "acn.dmx.count"), 513);
      EXPECT_EQ(number(data[i], "acn.dmx.start_code2"), 0);
      EXPECT_EQ(data[i].at("acn.dmx.source_name"), "dmxout (DMX Bridge) on " + host);
      // The last three end the stream.
      EXPECT_EQ(number(data[i], "acn.dmx.option_s"), i + 3 >= data.size() ? 1 : 0);
      if (i > 0) {
        // In order. The multicast and the unicast sender draw from one sequence, so each sees
        // steps of 2, and 4 where the other's three terminated packets came in between.
        const int step = (number(data[i], "acn.dmx.seq_number") -
                          number(data[i - 1], "acn.dmx.seq_number") + 256) %
                         256;
        EXPECT_TRUE(step >= 1 && step <= 4) << step;
      }
    }
  }

  // Discovery: to the discovery group for multicast, to the receiver for unicast.
  for (const std::string destination : {"239.255.250.214", "198.18.0.2"}) {
    SCOPED_TRACE(destination);
    ASSERT_FALSE(discovery[destination].empty());
    const auto& packet = discovery[destination].front();
    ASSERT_EQ(packet.size(), 122U);
    EXPECT_EQ(big16(packet, 16), 0x7000U | (122 - 16));
    EXPECT_EQ(big32(packet, 40), 2U) << "VECTOR_E131_EXTENDED_DISCOVERY";
    EXPECT_EQ(big16(packet, 112), 0x7000U | (122 - 112));
    EXPECT_EQ(big32(packet, 114), 1U) << "VECTOR_UNIVERSE_DISCOVERY_UNIVERSE_LIST";
    EXPECT_EQ(packet[118], 0) << "page";
    EXPECT_EQ(packet[119], 0) << "last page";
    EXPECT_EQ(big16(packet, 120), 7U);
  }
}

int main(int argc, char** argv) {
  return runOladTests(argc, argv, OLAD_TEST_USER, world, new ReceiverEnvironment);
}
