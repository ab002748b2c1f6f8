/*
 * Drives NodeDiscovery through a Fixture that joins it to a manual clock and an Outbox. Datagrams
 * built by nodeReply and artPoll go in through hear, and tick does the work that depends on time.
 * The results are read back as datagrams in the Outbox, lines of news, and routes. Reading
 * consumes the datagrams, the news and the routes-changed flag, so each check sees only what
 * happened since the one before, and the order of the checks matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/tools/dmxout/fake_socket.h"
#include "tests/tools/dmxout/packet_bytes.h"
#include "tools/dmxout/artnet/node_discovery.h"

// Discovery without sockets or threads: what it sends, what it makes of what arrives, and what it
// says, on a clock that moves only when the test moves it.

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Bytes = std::vector<std::uint8_t>;

constexpr Ipv4Address kOwnAddress = 0xC6120001;  // 198.18.0.1/24
constexpr Ipv4Address kBroadcast = 0xC61200FF;
constexpr Ipv4Address kNodeA = 0xC6120002;
constexpr Ipv4Address kNodeB = 0xC6120003;
constexpr Ipv4Address kOtherNetwork = 0x0A000009;  // 10.0.0.9, on no network of this machine's

// Stands in for the network: keeps what discovery sends, in order, until a test takes it.
class Outbox final : public DatagramOut {
 public:
  // The bytes are copied because the span only borrows the sender's buffer, which need not outlive
  // the call.
  void sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> bytes) override {
    sent.push_back({to, {bytes.begin(), bytes.end()}});
  }
  // The OpCodes and destinations sent, then forgotten.
  std::vector<SocketRecord::Datagram> take() { return std::exchange(sent, {}); }

  std::vector<SocketRecord::Datagram> sent;
};

// The OpCode travels low byte first: bytes 0x00, 0x20 read as 0x2000. The datagram must have at
// least 10 bytes.
unsigned opCodeOf(const Bytes& bytes) { return bytes[8] | (bytes[9] << 8); }

// A node's ArtPollReply: its ports output the Port-Addresses given, all of one net and sub-net.
Bytes nodeReply(Ipv4Address address, std::vector<std::uint16_t> outputs, const char* name = "node",
                std::uint8_t bindIndex = 1) {
  // Starting from zeros matters: the low byte of the OpCode, the high byte of the port count and
  // the end of the short name are not written below and must be 0.
  ArtPollReplyPacket packet{};
  std::memcpy(packet.id, "Art-Net", 8);
  packet.opCode[1] = 0x21;
  // Highest byte first: 0xC6120002 becomes 198, 18, 0, 2.
  for (int i = 0; i < 4; ++i) packet.ip[i] = static_cast<std::uint8_t>(address >> (24 - 8 * i));
  std::strncpy(packet.shortName, name, sizeof packet.shortName - 1);
  packet.numPorts[1] = static_cast<std::uint8_t>(outputs.size());
  if (!outputs.empty()) {
    // The packet has one net and one sub-net for all its ports, so they come from the first output
    // alone. 289 is 0x121: net 1, sub-net 2, and 1 left for swOut. An output of another sub-net
    // would silently turn into a different Port-Address.
    packet.netSwitch = static_cast<std::uint8_t>(outputs[0] >> 8);
    packet.subSwitch = static_cast<std::uint8_t>((outputs[0] >> 4) & 0x0F);
  }
  // The per-port arrays have four entries and the loop does not check, so pass at most four
  // outputs.
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    packet.portTypes[i] = 0x80;
    packet.goodOutputA[i] = 0x80;
    packet.swOut[i] = static_cast<std::uint8_t>(outputs[i] & 0x0F);
  }
  packet.bindIndex = bindIndex;
  const auto bytes = bytesOf(packet);
  return {bytes.begin(), bytes.end()};
}

Bytes artPoll(std::uint8_t flags = 0x02, std::uint16_t top = 0, std::uint16_t bottom = 0) {
  ArtPollPacket packet{};
  encodeArtPoll(packet);
  // These overwrite what encodeArtPoll has just written, so they have to come after it. The two
  // Port-Addresses go high byte first.
  packet.flags = flags;
  packet.targetTop[0] = static_cast<std::uint8_t>(top >> 8);
  packet.targetTop[1] = static_cast<std::uint8_t>(top);
  packet.targetBottom[0] = static_cast<std::uint8_t>(bottom >> 8);
  packet.targetBottom[1] = static_cast<std::uint8_t>(bottom);
  const auto bytes = bytesOf(packet);
  return {bytes.begin(), bytes.end()};
}

// One poll target, the broadcast address of dmxout's own network, and two Port-Addresses sent. The
// expected news and routes below depend on 289 and 290 and on their order.
DiscoverySetup setupOf(std::vector<std::uint32_t> portAddresses = {289, 290}) {
  DiscoverySetup setup;
  setup.pollTargets = {kBroadcast};
  setup.interfaces = {{0x7F000001, 0xFF000000, true, false},
                      {kOwnAddress, 0xFFFFFF00, false, true}};
  setup.portAddresses = std::move(portAddresses);
  setup.longName = "dmxout (DMX Bridge) on studio";
  setup.firmwareVersion = 0x0100;
  setup.refreshRate = 44;
  return setup;
}

// Time stands still between calls unless the test advances the clock, so several datagrams can
// arrive at the same instant.
struct Fixture {
  explicit Fixture(DiscoverySetup setup = setupOf()) : discovery(std::move(setup), out) {
    // Replies name this address as dmxout's, and a poll's sender is compared with this endpoint.
    // One test sets it again to move dmxout to another port.
    discovery.setOwnEndpoint({kOwnAddress, 6454});
  }

  Clock::TimePoint tick() { return discovery.tick(clock.now()); }
  void hear(const Bytes& datagram, Ipv4Endpoint from = {kNodeA, 6454}) {
    discovery.received(datagram, from, clock.now());
  }
  std::vector<std::string> news() { return discovery.takeNews(); }

  ManualClock clock;
  // Declared before discovery, which is constructed with it and sends through it; members are
  // built in this order and destroyed in reverse.
  Outbox out;
  NodeDiscovery discovery;
};

std::vector<std::string> lines(std::initializer_list<const char*> list) {
  return {list.begin(), list.end()};
}

}  // namespace

TEST(NodeDiscovery, PollsEachTargetAtTheStartAndEvery2Point75Seconds) {
  DiscoverySetup setup = setupOf();
  setup.pollTargets = {kBroadcast, 0x0AFFFFFF};
  Fixture f(setup);
  const Clock::TimePoint start = f.clock.now();

  // tick returns the time at which it next has something to do. With no nodes known that is the
  // next poll.
  EXPECT_EQ(f.tick(), start + milliseconds(2750));
  auto sent = f.out.take();
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[0].to.address, kBroadcast);
  EXPECT_EQ(sent[1].to.address, 0x0AFFFFFFU);
  for (const auto& datagram : sent) {
    EXPECT_EQ(datagram.to.port, 6454);
    EXPECT_EQ(opCodeOf(datagram.bytes), 0x2000U);
    EXPECT_EQ(datagram.bytes.size(), 22U);
  }

  // One millisecond short of the interval must send nothing; the next millisecond completes 2750
  // ms and sends to both targets again.
  f.clock.advance(milliseconds(2749));
  f.tick();
  EXPECT_TRUE(f.out.take().empty());
  f.clock.advance(milliseconds(1));
  EXPECT_EQ(f.tick(), start + milliseconds(5500));
  EXPECT_EQ(f.out.take().size(), 2U);
}

TEST(NodeDiscovery, SaysEachNodeFoundChangedStoppedAndLostOnceWithWhatItIsSent) {
  Fixture f;
  f.tick();
  f.hear(nodeReply(kNodeA, {289, 300}, "stage left"));
  // The same reply again only refreshes the node, so it adds no line to the news below.
  f.hear(nodeReply(kNodeA, {289, 300}, "stage left"));
  f.hear(nodeReply(kNodeB, {1}, "foyer"));
  // Node A outputs 289 and 300, but dmxout sends 289 and 290, so only 289 is named as sent to it.
  EXPECT_EQ(f.news(), lines({"found Art-Net node \"stage left\" at 198.18.0.2: Port-Addresses 289 "
                             "(1:2:1), 300 (1:2:12); sending it Port-Address 289",
                             "found Art-Net node \"foyer\" at 198.18.0.3: Port-Address 1 (0:0:1); "
                             "dmxout sends none of them"}));

  f.hear(nodeReply(kNodeA, {289, 290}, "stage left"));
  f.hear(nodeReply(kNodeB, {}, "foyer"));
  EXPECT_EQ(f.news(), lines({"Art-Net node \"stage left\" at 198.18.0.2 changed: Port-Addresses "
                             "289 (1:2:1), 290 (1:2:2); sending it Port-Addresses 289-290",
                             "Art-Net node \"foyer\" at 198.18.0.3 outputs no Port-Address now; "
                             "dmxout sends it nothing"}));

  // Only node A is reported lost. Node B stopped outputting before this and is no longer held, so
  // its silence is no news.
  f.clock.advance(seconds(10));
  f.tick();
  EXPECT_EQ(f.news(), lines({"lost Art-Net node \"stage left\" at 198.18.0.2, Port-Addresses 289 "
                             "(1:2:1), 290 (1:2:2): no answer for 10 s"}));
  EXPECT_TRUE(f.news().empty());
}

// routes() has one list for each Port-Address of the setup, in that order: index 0 for 289, index
// 1 for 290. The addresses in a list are ascending, although node B answered first here.
TEST(NodeDiscovery, RoutesEachPortAddressSentToTheNodesThatOutputIt) {
  Fixture f;
  f.tick();
  EXPECT_FALSE(f.discovery.routesChanged());
  f.hear(nodeReply(kNodeB, {290}));
  f.hear(nodeReply(kNodeA, {289, 290}));
  EXPECT_TRUE(f.discovery.routesChanged());
  // Asking clears the flag, so a caller that sees true has to fetch the routes then; a second call
  // no longer tells.
  EXPECT_FALSE(f.discovery.routesChanged());
  const std::vector<std::vector<Ipv4Address>> both = {{kNodeA}, {kNodeA, kNodeB}};
  EXPECT_EQ(f.discovery.routes(), both);

  // Answers that change nothing change no route.
  f.clock.advance(seconds(5));
  // Node A is heard at 5 s and node B was last heard at 0 s. At 10 s only B has reached the limit,
  // and its address leaves the list for 290.
  f.hear(nodeReply(kNodeA, {289, 290}));
  f.tick();
  EXPECT_FALSE(f.discovery.routesChanged());

  f.clock.advance(seconds(5));  // node B has been silent for 10 s
  f.tick();
  EXPECT_TRUE(f.discovery.routesChanged());
  const std::vector<std::vector<Ipv4Address>> left = {{kNodeA}, {kNodeA}};
  EXPECT_EQ(f.discovery.routes(), left);
}

TEST(NodeDiscovery, WakesForTheNextPollOrTheFirstNodeToGoSilent) {
  Fixture f;
  const Clock::TimePoint start = f.clock.now();
  f.tick();
  f.hear(nodeReply(kNodeA, {289}));
  f.clock.advance(seconds(9));
  // Polls at 2.75, 5.5 and 8.25 s have gone; the next is at 11 s, the node's silence ends at 10.
  for (int i = 0; i < 3; ++i) f.tick();
  // The earlier of the two times wins. Waking only for polls would report the lost node a second
  // late and keep its route that long.
  EXPECT_EQ(f.tick(), start + seconds(10));
}

TEST(NodeDiscovery, SaysOnceThatTheTableIsFullAndAgainAfterItHadRoom) {
  Fixture f;
  f.tick();
  // Five replies more than fit: the first kCapacity each give a line, the sixth line of overflow
  // never comes, because only the first reply turned away is reported.
  for (Ipv4Address a = 0x0B000000; a < 0x0B000000 + NodeTable::kCapacity + 5; ++a) {
    f.hear(nodeReply(a, {289}));
  }
  const auto said = f.news();
  ASSERT_EQ(said.size(), NodeTable::kCapacity + 1);
  EXPECT_EQ(said.back(),
            "the table of Art-Net nodes is full (1024): further nodes are ignored until one of "
            "those known has not answered for 10 s");
  EXPECT_EQ(f.discovery.routes()[0].size(), NodeTable::kCapacity);

  // All nodes were heard at the same instant, so all go silent together. The room this makes lets
  // the message about a full table be said again.
  f.clock.advance(seconds(10));
  f.tick();
  EXPECT_EQ(f.news().size(), NodeTable::kCapacity) << "every node lost";
  for (Ipv4Address a = 0x0C000000; a < 0x0C000000 + NodeTable::kCapacity + 1; ++a) {
    f.hear(nodeReply(a, {289}));
  }
  // rfind with position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(f.news().back().rfind("the table of Art-Net nodes is full", 0), 0U);
}

TEST(NodeDiscovery, TakesNoReplyThatNamesABroadcastAddressOfThisMachine) {
  Fixture f;
  f.tick();
  f.hear(nodeReply(kBroadcast, {289}));
  EXPECT_TRUE(f.news().empty());
  EXPECT_FALSE(f.discovery.routesChanged());
  EXPECT_EQ(f.discovery.nodes().size(), 0U);
}

TEST(NodeDiscovery, AnswersAPollAsAControllerToTheNetworkOrBackToAPollerOnAnotherPort) {
  struct Case {
    const char* name;
    Bytes poll;
    Ipv4Endpoint from;
    std::size_t replies;
    Ipv4Endpoint to;
    Ipv4Address ownAddress;  // what the reply says dmxout's is
  };
  const Case cases[] = {
      {"a node's poll", artPoll(), {kNodeA, 6454}, 1, {kBroadcast, 6454}, kOwnAddress},
      {"dmxout's own poll, heard back from the port",
       artPoll(),
       {kOwnAddress, 6454},
       1,
       {kBroadcast, 6454},
       kOwnAddress},
      {"a poll from another port", artPoll(), {kNodeA, 50000}, 1, {kNodeA, 50000}, kOwnAddress},
      {"a poll from another network",
       artPoll(),
       {kOtherNetwork, 6454},
       1,
       {kOtherNetwork, 6454},
       kOwnAddress},
      {"a targeted poll of dmxout's Port-Addresses",
       artPoll(0x20, 290, 290),
       {kNodeA, 6454},
       1,
       {kBroadcast, 6454},
       kOwnAddress},
      {"a targeted poll of others", artPoll(0x20, 100, 288), {kNodeA, 6454}, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Fixture for each case, so that answers already given do not count towards the limit on
    // answers in the next one.
    Fixture f;
    f.hear(c.poll, c.from);
    const auto sent = f.out.take();
    ASSERT_EQ(sent.size(), c.replies);
    // Without a reply there is no sent[0] to look at.
    if (c.replies == 0) continue;
    EXPECT_EQ(sent[0].to.address, c.to.address);
    EXPECT_EQ(sent[0].to.port, c.to.port);
    EXPECT_EQ(opCodeOf(sent[0].bytes), 0x2100U);
    // The IP field names dmxout itself, wherever the reply goes.
    EXPECT_EQ(big32(sent[0].bytes, 10), c.ownAddress);
    EXPECT_EQ(sent[0].bytes[200], 0x01) << "style: controller";
    EXPECT_TRUE(f.news().empty());
  }
}

// A poll is ignored as dmxout's own only if both address and port match its endpoint and that port
// is not 6454; on 6454 the test above expects an answer even to a poll from dmxout's own address.
TEST(NodeDiscovery, DoesNotAnswerItsOwnPollFromAPortOfItsOwn) {
  Fixture f;
  f.discovery.setOwnEndpoint({kOwnAddress, 40000});
  f.hear(artPoll(), {kOwnAddress, 40000});
  EXPECT_TRUE(f.out.take().empty());
  f.hear(artPoll(), {kNodeA, 40000});
  EXPECT_EQ(f.out.take().size(), 1U) << "the same port on another machine";
}

TEST(NodeDiscovery, AnswersAtMostTenPollsASecond) {
  Fixture f;
  // The clock does not move in this loop, so 50 polls fall into one instant and 10 are answered.
  // Answers go out from received itself, without a tick.
  for (int i = 0; i < 50; ++i) f.hear(artPoll(), {kNodeA, 6454});
  EXPECT_EQ(f.out.take().size(), 10U);
  f.clock.advance(milliseconds(999));
  // The limit is shared by all pollers: node B has not asked before, yet gets no answer until the
  // full second is over.
  f.hear(artPoll(), {kNodeB, 6454});
  EXPECT_TRUE(f.out.take().empty());
  f.clock.advance(milliseconds(1));
  f.hear(artPoll(), {kNodeB, 6454});
  EXPECT_EQ(f.out.take().size(), 1U);
}

TEST(NodeDiscovery, SaysNothingAndSendsNothingForHostilePackets) {
  Fixture f;
  f.tick();
  // Drops the poll that tick sent, so that anything found in the Outbox later is a reaction to the
  // packets below.
  f.out.take();
  Bytes claimsEverything = nodeReply(kNodeA, {289});
  claimsEverything[172] = 0x80;  // 32,768 ports
  Bytes unterminated = nodeReply(kNodeA, {});
  // Fills bytes 26 to 171, the three text fields, without a zero among them; 26 + 146 = 172 is
  // where the port count starts.
  std::memset(unterminated.data() + 26, 'x', 18 + 64 + 64);
  Bytes cut = nodeReply(kNodeA, {289});
  // Ends the datagram at 180 of 239 bytes, behind the port count but before the fields that say
  // which Port-Addresses the ports output.
  cut.resize(180);
  // The last four are well formed but name addresses that cannot be one node on the network:
  // limited broadcast, multicast, loopback and zero.
  const Bytes hostile[] = {
      {},
      Bytes(4, 0xFF),
      claimsEverything,
      unterminated,
      cut,
      nodeReply(0xFFFFFFFF, {289}),
      nodeReply(0xEFFF0001, {289}),
      nodeReply(0x7F000001, {289}),
      nodeReply(0, {289}),
  };
  for (const Bytes& datagram : hostile) f.hear(datagram);
  EXPECT_TRUE(f.news().empty());
  EXPECT_TRUE(f.out.take().empty());
  EXPECT_FALSE(f.discovery.routesChanged());
}
