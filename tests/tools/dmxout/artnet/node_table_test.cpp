/*
 * Feeds a NodeTable with replies and checks what it says of each, which nodes it drops and which
 * addresses it gives for a Port-Address. Most replies are built already decoded by reply; dmxout's
 * own are encoded and parsed to cover the whole way back into the table. Time comes from a manual
 * clock passed to each call, so silence is measured exactly. The last test covers the text that
 * describes a node.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/tools/dmxout/fake_socket.h"
#include "tools/dmxout/artnet/controller_replies.h"
#include "tools/dmxout/artnet/node_table.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr Ipv4Address kNodeA = 0x0A000010;  // 10.0.0.16
constexpr Ipv4Address kNodeB = 0x0A000011;

// The outputs are whole Port-Addresses here, so unlike in a packet they need not share a net and
// sub-net. They must fit the array; the copy does not check.
NodeReply reply(Ipv4Address address, std::vector<std::uint16_t> outputs,
                const char* shortName = "node", std::uint8_t bindIndex = 1) {
  NodeReply made;
  made.address = address;
  made.bindIndex = bindIndex;
  std::strncpy(made.shortName.data(), shortName, made.shortName.size() - 1);
  made.outputCount = static_cast<std::uint8_t>(outputs.size());
  std::copy(outputs.begin(), outputs.end(), made.outputs.begin());
  return made;
}

std::vector<Ipv4Address> outputting(const NodeTable& table, std::uint16_t portAddress) {
  std::vector<Ipv4Address> addresses;
  table.addressesOutputting(portAddress, addresses);
  return addresses;
}

struct TableFixture {
  NodeNews hear(const NodeReply& reply) { return table.heard(reply, clock.now()); }

  NodeTable table;
  ManualClock clock;
};

}  // namespace

TEST(NodeTable, SaysWhatEachReplyChanged) {
  TableFixture f;
  struct Step {
    NodeReply reply;
    NodeNews news;
  };
  // The steps build on each other, so their order counts. A node is known by address and bind
  // index together: the same address with bind index 2 is found as a second node. A reply without
  // outputs removes the node it belongs to, which is why the same reply is notANode the next time.
  const Step steps[] = {
      {reply(kNodeA, {}), NodeNews::notANode},
      {reply(kNodeA, {1}), NodeNews::found},
      {reply(kNodeA, {1}), NodeNews::refreshed},
      {reply(kNodeA, {1, 2}), NodeNews::changed},
      {reply(kNodeA, {1, 2}, "renamed"), NodeNews::changed},
      {reply(kNodeA, {1, 2}, "renamed", 2), NodeNews::found},
      {reply(kNodeB, {1, 2}, "renamed"), NodeNews::found},
      {reply(kNodeA, {}, "renamed"), NodeNews::stopped},
      {reply(kNodeA, {}, "renamed"), NodeNews::notANode},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(f.hear(steps[i].reply), steps[i].news) << "step " << i;
  }
  // Left are node A with bind index 2 and node B.
  EXPECT_EQ(f.table.size(), 2U);
}

TEST(NodeTable, HandsTheNodeOfEachNewsAndTheLastStateOfOneThatStopped) {
  TableFixture f;
  ArtNetNode node;
  ASSERT_EQ(f.table.heard(reply(kNodeA, {7}, "a"), f.clock.now(), &node), NodeNews::found);
  EXPECT_EQ(describeNode(node), "\"a\" at 10.0.0.16: Port-Address 7 (0:0:7)");
  // The reply has no outputs, but the node handed out still has Port-Address 7: it is the state
  // before removal, so the caller can say what is gone.
  ASSERT_EQ(f.table.heard(reply(kNodeA, {}, "a"), f.clock.now(), &node), NodeNews::stopped);
  EXPECT_EQ(describeNode(node), "\"a\" at 10.0.0.16: Port-Address 7 (0:0:7)");
}

TEST(NodeTable, DropsANodeThatHasNotAnsweredFor10Seconds) {
  TableFixture f;
  f.hear(reply(kNodeA, {1}, "a"));
  f.clock.advance(seconds(5));
  f.hear(reply(kNodeB, {1}, "b"));
  std::vector<ArtNetNode> dropped;

  // Node A was heard at 0 s, so this is 9.999 s; a node is dropped when exactly 10 s are reached.
  f.clock.advance(milliseconds(4999));
  f.table.dropSilent(f.clock.now(), dropped);
  EXPECT_TRUE(dropped.empty());

  f.clock.advance(milliseconds(1));
  f.table.dropSilent(f.clock.now(), dropped);
  ASSERT_EQ(dropped.size(), 1U);
  EXPECT_EQ(dropped[0].address, kNodeA);
  EXPECT_EQ(outputting(f.table, 1), std::vector<Ipv4Address>{kNodeB});

  // An answer keeps a node, whatever it says.
  f.clock.advance(seconds(4));
  // Heard at 14 s, so at 23 s node B has been silent for 9 s and stays.
  f.hear(reply(kNodeB, {1}, "b"));
  f.clock.advance(seconds(9));
  f.table.dropSilent(f.clock.now(), dropped);
  // The vector still held node A from the call before; dropSilent replaces its contents instead of
  // adding to them.
  EXPECT_TRUE(dropped.empty());
}

TEST(NodeTable, NamesEachAddressThatOutputsAPortAddressOnce) {
  TableFixture f;
  f.hear(reply(kNodeB, {1, 5}, "b", 1));
  // Port-Address 1 is output by both bind indexes of node B, yet its address is listed once; twice
  // would mean sending it the same data twice.
  f.hear(reply(kNodeB, {1, 6}, "b", 2));
  f.hear(reply(kNodeA, {5, 6}, "a"));
  const std::pair<std::uint16_t, std::vector<Ipv4Address>> cases[] = {
      {1, {kNodeB}}, {5, {kNodeA, kNodeB}}, {6, {kNodeA, kNodeB}}, {2, {}}, {0, {}}};
  for (const auto& [portAddress, addresses] : cases) {
    EXPECT_EQ(outputting(f.table, portAddress), addresses) << portAddress;
  }
}

TEST(NodeTable, TurnsNewNodesAwayWhenFullAndKeepsTheOnesItHolds) {
  TableFixture f;
  // The first node is the one being sent to; 100,000 others answer after it.
  EXPECT_EQ(f.hear(reply(kNodeA, {1}, "stage")), NodeNews::found);
  std::size_t found = 1;
  std::size_t turnedAway = 0;
  for (Ipv4Address flood = 0x0B000000; flood < 0x0B000000 + 100000; ++flood) {
    const NodeNews news = f.hear(reply(flood, {1}));
    // The comparisons add 0 or 1 to the counts.
    found += news == NodeNews::found;
    turnedAway += news == NodeNews::tableFull;
  }
  EXPECT_EQ(found, NodeTable::kCapacity);
  // One place is already taken by node A, so the flood fills kCapacity - 1 and the rest of the
  // 100,000 is turned away.
  EXPECT_EQ(turnedAway, 100000 - (NodeTable::kCapacity - 1));
  EXPECT_EQ(f.table.size(), NodeTable::kCapacity);
  EXPECT_EQ(f.hear(reply(kNodeA, {1, 2}, "stage")), NodeNews::changed);
  EXPECT_EQ(outputting(f.table, 2), std::vector<Ipv4Address>{kNodeA});

  // Once the flood has gone quiet for 10 s, there is room again.
  f.clock.advance(seconds(9));
  // Refreshed at 9 s, node A has been silent for 1 s when the flood reaches 10 s, so everything
  // but node A is dropped.
  f.hear(reply(kNodeA, {1, 2}, "stage"));
  f.clock.advance(seconds(1));
  std::vector<ArtNetNode> dropped;
  f.table.dropSilent(f.clock.now(), dropped);
  EXPECT_EQ(dropped.size(), NodeTable::kCapacity - 1);
  EXPECT_EQ(f.hear(reply(kNodeB, {1})), NodeNews::found);
}

TEST(NodeTable, NeverHoldsDmxoutsOwnReplyHeardBack) {
  TableFixture f;
  // Makes three packets: 1 to 4, then 5 because a reply holds four ports, then 289, which is in
  // another sub-net.
  ControllerReplies replies(std::vector<std::uint32_t>{1, 2, 3, 4, 5, 289});
  std::vector<ArtPollReplyPacket> packets;
  replies.answer({}, {kNodeA, "dmxout on studio", 0x0100, 44}, packets);
  ASSERT_EQ(packets.size(), 3U);
  for (const ArtPollReplyPacket& packet : packets) {
    const ReceivedPacket parsed = parseArtNet(bytesOf(packet));
    ASSERT_TRUE(std::holds_alternative<NodeReply>(parsed));
    // dmxout lists its Port-Addresses as inputs, so the parsed reply has no outputs. If it counted
    // as a node, dmxout would send its own data to itself.
    EXPECT_EQ(f.hear(std::get<NodeReply>(parsed)), NodeNews::notANode);
  }
  EXPECT_EQ(f.table.size(), 0U);
}

TEST(NodeDescription, ShowsNameAddressBindIndexAndEveryPortAddress) {
  ArtNetNode node;
  node.address = 0xC6120002;
  std::strcpy(node.shortName.data(), "OLA - ArtNet node");
  node.outputCount = 2;
  node.outputs = {289, 0x7FFF};
  // Bind indexes 0 and 1 are left out of the text; a higher one is shown, as it tells apart nodes
  // that share an address.
  const std::pair<std::uint8_t, const char*> cases[] = {
      {0, "\"OLA - ArtNet node\" at 198.18.0.2: Port-Addresses 289 (1:2:1), 32767 (127:15:15)"},
      {1, "\"OLA - ArtNet node\" at 198.18.0.2: Port-Addresses 289 (1:2:1), 32767 (127:15:15)"},
      {3,
       "\"OLA - ArtNet node\" at 198.18.0.2 (bind index 3): Port-Addresses 289 (1:2:1), 32767 "
       "(127:15:15)"},
  };
  for (const auto& [bindIndex, text] : cases) {
    node.bindIndex = bindIndex;
    EXPECT_EQ(describeNode(node), text);
  }
}
