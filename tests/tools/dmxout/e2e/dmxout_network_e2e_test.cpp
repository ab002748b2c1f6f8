// End to end over the network: the plug-in publishes levels (through plughost, or a linked-in
// instance for levels plughost refuses), dmxout sends them as Art-Net and sACN, and a real olad
// receives them on the input ports of its own Art-Net and E1.31 plugins; the test reads the
// universes back through OLA's client API. Beside it, tshark captures what dmxout sends and
// Wireshark's dissectors decode it. Everything runs in network and mount namespaces of the test's
// own, on a veth pair made there (see veth_network.h); no packet leaves them.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

#include "bridge/dmx_frame.h"
#include "tests/tools/dmxout/e2e/e2e_steps.h"
#include "tests/tools/dmxout/e2e/olad_instance.h"
#include "tests/tools/dmxout/e2e/packet_capture.h"
#include "tests/tools/dmxout/e2e/sandbox.h"
#include "tests/tools/dmxout/e2e/veth_network.h"
#include "tests/tools/dmxout/packet_bytes.h"
#include "tools/dmxout/artnet/artnet_packet.h"
#include "tools/dmxout/artnet/poll_packets.h"
#include "tools/dmxout/artnet/received_packet.h"
#include "tools/dmxout/net/network.h"
#include "tools/dmxout/net/port_claim.h"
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

// olad holds 0.0.0.0:6454, sharing it. Taken beside it on the network's broadcast address, the
// port hears olad's answer to a poll (olad answers by broadcast), and olad still gets what is sent
// to it by unicast: the poll itself, and ArtDmx.
TEST(ArtNetPort, BesideOladHearsItsRepliesWhileOladKeepsItsUnicast) {
  const Ipv4Address oladAddress = *parseIpv4(kNetwork.address);
  const Ipv4Address broadcasts[] = {0xC61200FF};  // 198.18.0.255
  PortClaim claim = claimPort(kArtNetPort, broadcasts, "Art-Net");
  ASSERT_TRUE(claim.hearsPort) << claim.line;
  EXPECT_EQ(claim.line.rfind("UDP port 6454 is held by another program (Address already in use): "
                             "hearing Art-Net on 198.18.0.255:6454 beside it",
                             0),
            0U)
      << claim.line;

  ArtPollPacket poll{};
  encodeArtPoll(poll);
  ASSERT_EQ(claim.sender->sendTo({oladAddress, kArtNetPort}, bytesOf(poll)), 0);
  std::optional<NodeReply> heard;
  PortWaiter waiter;
  const auto deadline = std::chrono::steady_clock::now() + kArrival;
  while (!heard && std::chrono::steady_clock::now() < deadline &&
         waiter.wait(claim.ports(), milliseconds(500)) != PortWaiter::Outcome::failed) {
    for (UdpPort* port : claim.ports()) {
      std::array<std::uint8_t, 1500> buffer{};
      while (const auto got = port->receive(buffer)) {
        const ReceivedPacket packet = parseArtNet({buffer.data(), got->bytes});
        if (const auto* reply = std::get_if<NodeReply>(&packet)) heard = *reply;
      }
    }
  }
  ASSERT_TRUE(heard) << "no ArtPollReply from olad";
  EXPECT_EQ(heard->address, oladAddress);
  EXPECT_EQ(std::vector<std::uint16_t>(heard->outputPortAddresses().begin(),
                                       heard->outputPortAddresses().end()),
            std::vector<std::uint16_t>{289});

  ArtDmxPacket dmx{};
  Universe slots{};
  slots[0] = 77;
  std::uint8_t sequence = 0;
  const auto send = [&] {
    sequence = nextArtNetSequence(sequence);
    encodeArtDmx(dmx, 289, sequence, slots);
    (void)claim.sender->sendTo({oladAddress, kArtNetPort}, bytesOf(dmx));
  };
  EXPECT_TRUE(universeShows(olad(), kArtNetOlaUniverse, {{1, 77}}, send));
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

// dmxout with --artnet-discover beside olad, which holds Art-Net's port in this namespace: it
// hears olad's replies on the broadcast address and sends from a port of its own.
const std::vector<std::string> kDiscovery = {"--artnet-discover", "--artnet-universe",
                                             kPortAddress};
const std::string kOladFound =
    "found Art-Net node \"OLA - ArtNet node\" at 198.18.0.2: Port-Address 289 (1:2:1); sending it "
    "Port-Address 289";
const std::string kOladLost =
    "lost Art-Net node \"OLA - ArtNet node\" at 198.18.0.2, Port-Address 289 (1:2:1): no answer "
    "for 10 s";
const std::string kBeside =
    "UDP port 6454 is held by another program (Address already in use): hearing Art-Net on "
    "198.18.0.255:6454 beside it, so that it keeps its own packets, and sending from port ";

// The port dmxout said it sends from beside olad.
std::uint16_t sendingPort(const Dmxout& dmxout) {
  const std::string said = dmxout.said();
  const std::size_t at = said.find(kBeside);
  if (at == std::string::npos) return 0;
  return static_cast<std::uint16_t>(std::stoul(said.substr(at + kBeside.size())));
}

std::vector<std::uint8_t> artPoll() {
  ArtPollPacket packet{};
  encodeArtPoll(packet);
  const auto bytes = bytesOf(packet);
  return {bytes.begin(), bytes.end()};
}

// A node's reply whose one port outputs Port-Address 289, at address.
std::vector<std::uint8_t> nodeReply(Ipv4Address address) {
  ArtPollReplyPacket packet{};
  std::memcpy(packet.id, "Art-Net", 8);
  packet.opCode[1] = 0x21;
  for (int i = 0; i < 4; ++i) packet.ip[i] = static_cast<std::uint8_t>(address >> (24 - 8 * i));
  std::memcpy(packet.shortName, "hostile", 8);
  packet.numPorts[1] = 1;
  packet.netSwitch = 1;
  packet.subSwitch = 2;
  packet.portTypes[0] = 0x80;
  packet.goodOutputA[0] = 0x80;
  packet.swOut[0] = 1;
  const auto bytes = bytesOf(packet);
  return {bytes.begin(), bytes.end()};
}

TEST(ArtNetDiscovery, FindsOladSendsItItsUniverseLosesItWhenStoppedAndFindsItAgain) {
  ASSERT_TRUE(publishThroughPlughost({{1, 0.5F}}));
  Dmxout dmxout(kDiscovery);
  ASSERT_TRUE(dmxout.says(kBeside));
  ASSERT_TRUE(dmxout.says(kOladFound));
  EXPECT_TRUE(universeShows(olad(), kArtNetOlaUniverse, {{1, 127}}));

  // olad answered its last poll before it stopped: 10 s of silence from then, and a little time
  // for a loaded machine to say so.
  const auto stopped = std::chrono::steady_clock::now();
  olad().kill();
  ASSERT_TRUE(dmxout.says(kOladLost, 1, std::chrono::seconds(20)));
  EXPECT_LE(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(11));

  ASSERT_EQ(olad().start(), "");
  ASSERT_EQ(patchInputs(), "");
  EXPECT_TRUE(dmxout.says(kOladFound, 2));
  ASSERT_TRUE(publishThroughPlughost({{1, 0.8F}}));
  EXPECT_TRUE(universeShows(olad(), kArtNetOlaUniverse, {{1, 204}}));
  EXPECT_TRUE(dmxout.running());
  EXPECT_EQ(dmxout.stop(SIGTERM), 0);
}

TEST(ArtNetDiscovery, KeepsSendingAndSaysNothingWhileHostilePacketsArrive) {
  ASSERT_TRUE(publishThroughPlughost({{1, 0.3F}}));
  Dmxout dmxout(kDiscovery);
  ASSERT_TRUE(dmxout.says(kOladFound));
  const std::uint16_t port = sendingPort(dmxout);
  ASSERT_NE(port, 0);
  const std::string before = dmxout.said();

  using Bytes = std::vector<std::uint8_t>;
  const auto changed = [](Bytes bytes, std::size_t at, std::initializer_list<std::uint8_t> b) {
    std::copy(b.begin(), b.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
  };
  const auto cut = [](Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
  };
  const Bytes reply = nodeReply(0xC6120063);  // 198.18.0.99, well-formed: a node
  Bytes unterminated = changed(reply, 10, {0, 0, 0, 0});
  std::fill(unterminated.begin() + 26, unterminated.begin() + 172, 0x1B);
  const Bytes hostile[] = {
      {},
      Bytes(3, 0xFF),
      cut(artPoll(), 13),
      cut(artPoll(), 9),
      changed(artPoll(), 0, {'a'}),
      changed(artPoll(), 8, {0x00, 0x99}),
      changed(artPoll(), 10, {0, 13}),
      changed(cut(artPoll(), 14), 12, {0x20}),
      cut(reply, 193),
      cut(reply, 176),
      changed(reply, 172, {0x80, 0x00}),
      changed(reply, 172, {0x00, 0x05}),
      changed(reply, 10, {255, 255, 255, 255}),
      changed(reply, 10, {198, 18, 0, 255}),
      changed(reply, 10, {127, 0, 0, 1}),
      changed(reply, 10, {239, 255, 0, 7}),
      unterminated,
      Bytes(600, 'A'),
  };
  SocketSettings settings;
  settings.broadcast = true;
  UdpSocket attacker;
  ASSERT_EQ(attacker.open(settings), 0);
  const Ipv4Address oladAddress = *parseIpv4(kNetwork.address);
  for (int round = 0; round < 20; ++round) {
    for (const Bytes& datagram : hostile) {
      (void)attacker.sendTo({0xC61200FF, kArtNetPort}, datagram);
      (void)attacker.sendTo({oladAddress, port}, datagram);
    }
  }

  ASSERT_TRUE(publishThroughPlughost({{1, 0.6F}}));
  EXPECT_TRUE(universeShows(olad(), kArtNetOlaUniverse, {{1, 153}}));
  EXPECT_TRUE(dmxout.running());
  EXPECT_EQ(dmxout.said(), before);
  EXPECT_EQ(dmxout.stop(SIGTERM), 0);
}

TEST(Capture, WiresharkDecodesDiscoveryAndSynchronization) {
  ASSERT_TRUE(publishThroughPlughost({{1, 0.5F}}));
  PacketCapture capture(captureSetup(world->work.path() + "/sync.pcapng"));
  ASSERT_TRUE(capture.started());
  std::uint16_t port = 0;
  std::uint16_t consolePort = 0;
  {
    Dmxout dmxout(joined(joined(kDiscovery, kSacnMulticast),
                         {"--sacn", kNetwork.address, "--sync", "--cid", kCaptureCid}));
    ASSERT_TRUE(dmxout.says(kOladFound));
    ASSERT_TRUE(
        dmxout.says("sending sACN to 239.255.0.7 (multicast): universe 7 at priority 100, "
                    "44 frames a second, synchronized by universe 7"));
    port = sendingPort(dmxout);
    ASSERT_TRUE(universeShows(olad(), kArtNetOlaUniverse, {{1, 127}}));
    // A console polls from a port of its own: dmxout answers it there.
    UdpPort console;
    ASSERT_EQ(console.bind({0, 0}, PortSharing::first), 0);
    consolePort = console.local()->port;
    ASSERT_EQ(console.sendTo({0xC61200FF, kArtNetPort}, artPoll()), 0);
    std::this_thread::sleep_for(milliseconds(500));
    ASSERT_EQ(dmxout.stop(SIGINT), 0);
  }
  ASSERT_TRUE(capture.finish());
  std::string problem;
  const std::vector<Row> rows =
      decodeCapture(captureSetup(capture.file()), world->file("decode-sync"), problem);
  ASSERT_EQ(problem, "");

  std::map<std::string, std::vector<Row>> artNet;  // dmxout's, by OpCode
  std::vector<Row> sacnData;
  std::map<std::string, std::vector<std::vector<std::uint8_t>>> syncs;  // by destination
  for (const Row& row : rows) {
    SCOPED_TRACE("frame " + row.at("frame.number"));
    const auto payload = hexBytes(row.at("udp.payload"));
    if (!row.at("artnet.header.opcode").empty()) {
      if (number(row, "udp.srcport") != port) continue;  // olad's and the console's
      artNet[row.at("artnet.header.opcode")].push_back(row);
    } else if (row.at("acn.cid") == kCaptureCid) {
      sacnData.push_back(row);
    } else if (payload.size() == 49 && big32(payload, 18) == 8 && big32(payload, 40) == 1 &&
               std::equal(kCaptureCidBytes.begin(), kCaptureCidBytes.end(), payload.begin() + 22)) {
      syncs[row.at("ip.dst")].push_back(payload);  // Wireshark 4.0 shows these as data
    } else {
      continue;
    }
    const std::string& expert = row.at("_ws.expert.message");
    EXPECT_TRUE(expert.empty() || expert.find("traceroute") != std::string::npos) << expert;
    EXPECT_EQ(row.at("_ws.malformed.expert"), "");
  }

  ASSERT_FALSE(artNet["0x2000"].empty()) << "no ArtPoll";
  for (const Row& poll : artNet["0x2000"]) {
    EXPECT_EQ(poll.at("ip.dst"), "198.18.0.255");
    EXPECT_EQ(number(poll, "artnet.header.protver"), 14);
    EXPECT_EQ(poll.at("artnet.poll.talktome"), "0x02");
  }
  ASSERT_EQ(artNet["0x2100"].size(), 1U) << "one answer to the console's poll";
  const Row& answer = artNet["0x2100"].front();
  EXPECT_EQ(answer.at("ip.dst"), "198.18.0.2");
  EXPECT_EQ(number(answer, "udp.dstport"), consolePort);
  EXPECT_EQ(answer.at("artnet.poll_reply.short_name"), "dmxout");
  EXPECT_EQ(answer.at("artnet.poll_reply.style"), "0x01");
  EXPECT_EQ(number(answer, "artnet.poll_reply.swin_1_universe"), 289);

  // Unicast only, each followed by an ArtSync to the node's network.
  const auto& dmx = artNet["0x5000"];
  const auto& artSync = artNet["0x5200"];
  ASSERT_GE(dmx.size(), 10U);
  for (const Row& row : dmx) EXPECT_EQ(row.at("ip.dst"), "198.18.0.2");
  EXPECT_LE(artSync.size(), dmx.size() + 1);
  EXPECT_GE(artSync.size() + 2, dmx.size());
  for (const Row& row : artSync) {
    EXPECT_EQ(row.at("ip.dst"), "198.18.0.255");
    EXPECT_EQ(number(row, "artnet.header.protver"), 14);
  }

  // sACN data names the synchronization universe (tshark's "reserved"), but for the goodbye.
  ASSERT_GE(sacnData.size(), 20U);
  for (const Row& row : sacnData) {
    EXPECT_EQ(number(row, "acn.dmx.reserved"), number(row, "acn.dmx.option_s") == 1 ? 0 : 7);
  }
  for (const std::string destination : {"239.255.0.7", "198.18.0.2"}) {
    SCOPED_TRACE(destination);
    const auto& packets = syncs[destination];
    ASSERT_GE(packets.size(), 10U);
    for (std::size_t i = 0; i < packets.size(); ++i) {
      EXPECT_EQ(big16(packets[i], 16), 0x7000U | (49 - 16));
      EXPECT_EQ(big16(packets[i], 38), 0x7000U | (49 - 38));
      EXPECT_EQ(big16(packets[i], 45), 7U) << "synchronization address";
      if (i > 0) {
        const int step = (packets[i][44] - packets[i - 1][44] + 256) % 256;
        EXPECT_TRUE(step == 1 || step == 2) << step;  // the two senders share one sequence
      }
    }
  }
}

int main(int argc, char** argv) {
  return runOladTests(argc, argv, OLAD_TEST_USER, world, new ReceiverEnvironment);
}
