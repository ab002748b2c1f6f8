// End to end with several universes: the test writes the blocks of universes 1 to 3 itself, as
// live plug-in instances on those universes would, dmxout sends them with --universes as Art-Net,
// sACN and to olad, and a real olad receives them on the input ports of its own Art-Net and E1.31
// plugins; the test reads each universe back through OLA's client API. tshark captures what
// dmxout sends and Wireshark's dissectors decode it. Everything runs in network and mount
// namespaces of the test's own, on a veth pair made there (see veth_network.h).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "bridge/universe_blocks.h"
#include "tests/tools/dmxout/e2e/e2e_steps.h"
#include "tests/tools/dmxout/e2e/olad_instance.h"
#include "tests/tools/dmxout/e2e/packet_capture.h"
#include "tests/tools/dmxout/e2e/veth_network.h"
#include "tests/tools/dmxout/packet_bytes.h"
#include "tools/dmxout/sacn/cid.h"

namespace {

using std::chrono::milliseconds;

// olad's Art-Net plugin runs with net 0 and sub-net 0, so its input ports patched to OLA
// universes 16, 17 and 18 listen on Port-Addresses 0, 1 and 2. Its E1.31 input ports patched
// to OLA universes 1 to 4 listen on sACN universes 1 to 4.
constexpr std::uint32_t kArtNetOlaUniverses[] = {16, 17, 18};
constexpr std::uint32_t kSacnUniverses[] = {1, 2, 3, 4};
const VethNetwork kNetwork;

OladWorld* world = nullptr;

OladInstance& olad() { return *world->olad; }

std::string patchInputs() {
  for (std::size_t port = 0; port < std::size(kArtNetOlaUniverses); ++port) {
    const std::string problem =
        olad().patchInput("ArtNet", static_cast<int>(port), kArtNetOlaUniverses[port]);
    if (!problem.empty()) return problem;
  }
  for (std::size_t port = 0; port < std::size(kSacnUniverses); ++port) {
    const std::string problem =
        olad().patchInput("E1.31", static_cast<int>(port), kSacnUniverses[port]);
    if (!problem.empty()) return problem;
  }
  return {};
}

class ReceiverEnvironment final : public testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(world->sandbox.problem, "");
    ASSERT_TRUE(world->sandbox.privateNetwork)
        << "the network tests make interfaces and need a network namespace of their own";
    ASSERT_TRUE(world->sandbox.privateShm) << "the test makes the blocks of universes itself";
    OladPlugins plugins;
    plugins.networkAddress = kNetwork.address;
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

// The block of one universe, made and written as a live instance on that universe would: whole,
// mapped, one entry (level x 255) per channel. Removed when it goes.
class UniverseBlock {
 public:
  explicit UniverseBlock(unsigned universe) : path(std::string("/") + universeBlockName(universe)) {
    make();
  }
  ~UniverseBlock() {
    unmap();
    (void)shm_unlink(path.c_str());
  }
  UniverseBlock(const UniverseBlock&) = delete;
  UniverseBlock& operator=(const UniverseBlock&) = delete;

  [[nodiscard]] bool made() const { return frame != nullptr; }
  void set(int channel, float entry) { frame->channels[channel - 1] = entry; }

  // Removes the name, as another program may; the old block lives on while it is mapped.
  bool remove() { return shm_unlink(path.c_str()) == 0; }
  // A new block under the name.
  bool replace() {
    unmap();
    return make();
  }

 private:
  bool make() {
    const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    void* base = MAP_FAILED;
    if (ftruncate(fd, kFrameBytes) == 0) {
      base = mmap(nullptr, kFrameBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    close(fd);
    if (base == MAP_FAILED) return false;
    frame = static_cast<DmxFrame*>(base);
    return true;
  }
  void unmap() {
    if (frame != nullptr) munmap(frame, kFrameBytes);
    frame = nullptr;
  }

  std::string path;
  DmxFrame* frame = nullptr;
};

// Blocks 1 to 3, channel 1 of universe u holding 10 x u + tag and channel 2 holding u, so that
// each universe's levels are its own and each test's differ from the last one's.
struct ThreeBlocks {
  explicit ThreeBlocks(int tag) : tag(tag) {
    for (unsigned u = 1; u <= 3; ++u) {
      blocks.push_back(std::make_unique<UniverseBlock>(u));
      if (!blocks.back()->made()) return;
      blocks.back()->set(1, static_cast<float>(channelOne(u)));
      blocks.back()->set(2, static_cast<float>(u));
    }
  }
  [[nodiscard]] bool made() const {
    return blocks.size() == 3 && std::all_of(blocks.begin(), blocks.end(),
                                             [](const auto& block) { return block->made(); });
  }
  [[nodiscard]] int channelOne(unsigned universe) const {
    return 10 * static_cast<int>(universe) + tag;
  }
  [[nodiscard]] std::map<int, int> slotsOf(unsigned universe) const {
    return {{1, channelOne(universe)}, {2, static_cast<int>(universe)}};
  }

  int tag = 0;
  std::vector<std::unique_ptr<UniverseBlock>> blocks;
};

class Dmxout : public DmxoutRun {
 public:
  explicit Dmxout(std::vector<std::string> options)
      : DmxoutRun(DMXOUT_PROGRAM, std::move(options), olad().environment(), world->file("dmxout")) {
  }
};

testing::AssertionResult oladShows(std::uint32_t olaUniverse, const std::map<int, int>& slots) {
  return universeShows(olad(), olaUniverse, slots);
}

}  // namespace

TEST(Universes, EachArrivesInAUniverseOfItsOwnNumberedFromTheDestinationsFirst) {
  struct Route {
    const char* name;
    std::vector<std::string> options;
    std::map<unsigned, std::uint32_t> olaUniverseOf;  // block universe -> OLA universe
    std::string started;
  };
  const std::string address = kNetwork.address;
  const Route routes[] = {
      {"sACN multicast",
       {"--universes", "1-2", "--sacn", "--interface", address},
       {{1, 1}, {2, 2}},
       "sending sACN to each universe's group (multicast): universes 1-2 at priority 100"},
      {"sACN unicast, a sparse list",
       {"--universes", "1,3", "--sacn", address},
       {{1, 1}, {3, 3}},
       "sending sACN to 198.18.0.2: universes 1, 3 at priority 100"},
      {"sACN from universe 2",
       {"--universes", "1-3", "--sacn", address, "--sacn-universe", "2"},
       {{1, 2}, {2, 3}, {3, 4}},
       "sending sACN to 198.18.0.2: universes 2-4"},
      // A console that counts Art-Net universes from 0.
      {"Art-Net from Port-Address 0",
       {"--universes", "1-3", "--artnet", address, "--artnet-universe", "0"},
       {{1, 16}, {2, 17}, {3, 18}},
       "sending Art-Net to 198.18.0.2: Port-Addresses 0-2"},
      {"Art-Net broadcast, a sparse list",
       {"--universes", "1,3", "--artnet", "198.18.0.255", "--artnet-universe", "0"},
       {{1, 16}, {3, 18}},
       "sending Art-Net to 198.18.0.255: Port-Addresses 0, 2"},
  };
  int tag = 0;
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    const ThreeBlocks blocks(++tag);
    ASSERT_TRUE(blocks.made());
    Dmxout dmxout(route.options);

    for (const auto& [universe, olaUniverse] : route.olaUniverseOf) {
      EXPECT_TRUE(oladShows(olaUniverse, blocks.slotsOf(universe))) << "universe " << universe;
    }
    EXPECT_TRUE(dmxout.says(route.started));
    EXPECT_EQ(dmxout.stop(SIGTERM), 0);
  }
}

TEST(Universes, OneWaitsForItsBlockAndEachGoesOnWhenTheOthersBlockIsRemovedOrReplaced) {
  UniverseBlock first(1);
  ASSERT_TRUE(first.made());
  first.set(1, 101.0F);
  Dmxout dmxout({"--universes", "1-2", "--sacn", kNetwork.address});

  // Universe 2 waits for its block while universe 1 goes out.
  ASSERT_TRUE(
      dmxout.says("waiting for the shared block \"dmx512map_ruk_2\": no running plug-in "
                  "instance holds it yet"));
  EXPECT_TRUE(oladShows(1, {{1, 101}}));
  UniverseBlock second(2);
  ASSERT_TRUE(second.made());
  second.set(1, 102.0F);
  EXPECT_TRUE(oladShows(2, {{1, 102}}));
  EXPECT_TRUE(dmxout.says("reading the shared block \"dmx512map_ruk_2\""));

  // Universe 2's block removed: its last frame goes on, and so does universe 1.
  ASSERT_TRUE(second.remove());
  ASSERT_TRUE(
      dmxout.says("the shared block \"dmx512map_ruk_2\" was removed; reading its last "
                  "frame until a plug-in instance makes a new one"));
  first.set(1, 111.0F);
  EXPECT_TRUE(oladShows(1, {{1, 111}}));
  EXPECT_TRUE(oladShows(2, {{1, 102}}));

  // A new block for universe 2 is read from then on.
  ASSERT_TRUE(second.replace());
  second.set(1, 122.0F);
  EXPECT_TRUE(oladShows(2, {{1, 122}}));
  EXPECT_TRUE(
      dmxout.says("the shared block \"dmx512map_ruk_2\" was replaced; reading the new one"));
  EXPECT_EQ(dmxout.timesSaid("dmx512map_ruk_2\": no running"), 1U) << dmxout.said();
  EXPECT_EQ(dmxout.timesSaid("dmx512map_ruk\""), 1U) << "universe 1 said nothing more";
  EXPECT_EQ(dmxout.stop(SIGTERM), 0);
}

TEST(Universes, OlaSendsEachToItsOwnUniverseAndSaysWhichLeadNowhere) {
  const ThreeBlocks blocks(50);
  ASSERT_TRUE(blocks.made());
  // OLA universes 2 and 3 have an E1.31 input port each, whose sources the tests before have
  // ended, and no output port. olad keeps no universe without a port.
  Dmxout dmxout({"--universes", "1-2", "--ola", "--ola-universe", "2"});

  EXPECT_TRUE(oladShows(2, blocks.slotsOf(1)));
  EXPECT_TRUE(oladShows(3, blocks.slotsOf(2)));
  EXPECT_TRUE(
      dmxout.says("connected to olad, but olad has no output port patched to universes "
                  "2-3: the frames go nowhere"));
  EXPECT_EQ(dmxout.stop(SIGTERM), 0);
}

TEST(Universes, AreRefusedWithOneLineAndExitCode2) {
  const std::vector<std::string> cases[] = {
      {"--universes", "0-2", "--sacn"},
      {"--universes", "1,65", "--sacn"},
      {"--universes", "2,2", "--sacn"},
      {"--universes", "3-1", "--sacn"},
      {"--universes", "1-2", "--artnet", kNetwork.address, "--artnet-universe", "32767"},
      {"--universes", "1-64", "--sacn", "--sacn-universe", "63937"},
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

namespace {

constexpr const char* kCaptureCid = "3f2c8d1e-5a6b-4c7d-8e9f-0a1b2c3d4e5f";

CaptureSetup captureSetup(const std::string& file) {
  return {TSHARK_PROGRAM, kNetwork, olad().environment(), file, world->file("tshark")};
}

// The packets of one universe to one destination, in the order they were captured.
using Stream = std::vector<CapturedRow>;

}  // namespace

// A sparse list to Art-Net from Port-Address 0 and to sACN by multicast and unicast: every
// packet carries the universe it should and that universe's levels, each universe numbers its
// packets on its own, and sACN is one source whose discovery lists both universes.
TEST(Universes, WiresharkDecodesEachPacketWithTheUniverseItCarries) {
  const ThreeBlocks blocks(70);
  ASSERT_TRUE(blocks.made());
  PacketCapture capture(captureSetup(world->work.path() + "/universes.pcapng"));
  ASSERT_TRUE(capture.started());
  {
    Dmxout dmxout({"--universes", "1,3", "--artnet", kNetwork.address, "--artnet-universe", "0",
                   "--sacn", "--interface", kNetwork.address, "--sacn", kNetwork.address, "--cid",
                   kCaptureCid});
    ASSERT_TRUE(oladShows(18, blocks.slotsOf(3)));
    ASSERT_TRUE(oladShows(3, blocks.slotsOf(3)));
    // Half a second more: a few dozen packets of each universe to each destination.
    std::this_thread::sleep_for(milliseconds(500));
    ASSERT_EQ(dmxout.stop(SIGINT), 0);
  }
  ASSERT_TRUE(capture.finish());
  std::string problem;
  const auto rows = decodeCapture(captureSetup(capture.file()), world->file("decode"), problem);
  ASSERT_EQ(problem, "");

  const Cid cid = *parseCid(kCaptureCid);
  std::map<int, Stream> artNet;                        // by Port-Address
  std::map<std::pair<std::string, int>, Stream> sacn;  // by destination and universe
  std::map<std::string, std::vector<std::vector<std::uint8_t>>> discovery;  // by destination
  for (const CapturedRow& row : rows) {
    SCOPED_TRACE("frame " + row.at("frame.number"));
    const auto payload = hexBytes(row.at("udp.payload"));
    if (row.at("artnet.header.opcode") == "0x5000") {
      artNet[fieldNumber(row, "artnet.output.universe")].push_back(row);
    } else if (row.at("acn.cid") == kCaptureCid) {
      sacn[{row.at("ip.dst"), fieldNumber(row, "acn.dmx.universe")}].push_back(row);
    } else if (payload.size() >= 120 && big32(payload, 18) == 8 &&
               std::equal(cid.begin(), cid.end(), payload.begin() + 22)) {
      discovery[row.at("ip.dst")].push_back(payload);
    } else {
      continue;  // the probes, and olad's own Art-Net
    }
    EXPECT_EQ(row.at("_ws.malformed.expert"), "");
  }

  // Art-Net: Port-Addresses 0 and 2 for universes 1 and 3, each with its own sequence.
  ASSERT_EQ(artNet.size(), 2U);
  for (const auto& [portAddress, packets] : artNet) {
    SCOPED_TRACE("Port-Address " + std::to_string(portAddress));
    const unsigned universe = portAddress == 0 ? 1 : 3;
    ASSERT_TRUE(portAddress == 0 || portAddress == 2);
    ASSERT_GE(packets.size(), 10U);
    for (std::size_t i = 0; i < packets.size(); ++i) {
      const auto payload = hexBytes(packets[i].at("udp.payload"));
      ASSERT_EQ(payload.size(), 530U);
      EXPECT_EQ(payload[18], blocks.channelOne(universe));
      if (i > 0) {
        const int previous = fieldNumber(packets[i - 1], "artnet.output.sequence");
        EXPECT_EQ(fieldNumber(packets[i], "artnet.output.sequence"),
                  previous == 255 ? 1 : previous + 1);
      }
    }
  }

  // sACN: each group carries its own universe alone, the receiver both; the last three packets
  // of each end its stream.
  const std::set<std::pair<std::string, int>> expected = {
      {"239.255.0.1", 1}, {"239.255.0.3", 3}, {"198.18.0.2", 1}, {"198.18.0.2", 3}};
  std::set<std::pair<std::string, int>> seen;
  for (const auto& [key, packets] : sacn) seen.insert(key);
  EXPECT_EQ(seen, expected);
  for (const auto& [key, packets] : sacn) {
    SCOPED_TRACE(key.first + " universe " + std::to_string(key.second));
    ASSERT_GE(packets.size(), 10U);
    for (std::size_t i = 0; i < packets.size(); ++i) {
      const auto payload = hexBytes(packets[i].at("udp.payload"));
      ASSERT_EQ(payload.size(), 638U);
      EXPECT_EQ(payload[126], blocks.channelOne(static_cast<unsigned>(key.second)));
      EXPECT_EQ(fieldNumber(packets[i], "acn.dmx.option_s"), i + 3 >= packets.size() ? 1 : 0);
      if (i > 0) {
        // The universe's multicast and unicast senders draw from its one sequence: steps of 2,
        // and up to 4 where the other's goodbye came in between.
        const int step = (fieldNumber(packets[i], "acn.dmx.seq_number") -
                          fieldNumber(packets[i - 1], "acn.dmx.seq_number") + 256) %
                         256;
        EXPECT_TRUE(step >= 1 && step <= 4) << step;
      }
    }
  }

  for (const std::string destination : {"239.255.250.214", "198.18.0.2"}) {
    SCOPED_TRACE(destination);
    ASSERT_FALSE(discovery[destination].empty());
    const auto& packet = discovery[destination].front();
    ASSERT_EQ(packet.size(), 124U);
    EXPECT_EQ(packet[118], 0) << "page";
    EXPECT_EQ(packet[119], 0) << "last page";
    EXPECT_EQ(big16(packet, 120), 1U);
    EXPECT_EQ(big16(packet, 122), 3U);
  }
}

int main(int argc, char** argv) {
  return runOladTests(argc, argv, OLAD_TEST_USER, world, new ReceiverEnvironment);
}
