/*
 * Checks the poll dmxout sends and the replies with which it answers polls, first byte by byte,
 * then as a set. ControllerReplies groups the Port-Addresses sent into packets when it is built;
 * answer picks those that a request asks for and fills them from the identity it is given. It also
 * counts the replies, and that count carries over from one answer to the next.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/tools/dmxout/packet_bytes.h"
#include "tools/dmxout/artnet/controller_replies.h"
#include "tools/dmxout/artnet/poll_packets.h"

namespace {

const std::vector<std::uint8_t> kIdBytes = textBytes(std::string("Art-Net\0", 8));

ControllerIdentity identity() {
  return {0xC6120001, "dmxout (DMX Bridge) on studio", 0x0100, 44};  // 198.18.0.1
}

// Puts each Port-Address together again from the fields of the packet: net 1, sub-net 2 and swIn 1
// give 0x100 + 0x20 + 1 = 0x121. The port count sits high byte first at byte 172 and must not
// exceed the four entries of swIn.
std::vector<std::uint16_t> inputPortAddresses(const ArtPollReplyPacket& packet) {
  std::vector<std::uint16_t> ports;
  for (unsigned i = 0; i < big16(bytesOf(packet), 172); ++i) {
    ports.push_back(
        static_cast<std::uint16_t>(packet.netSwitch << 8 | packet.subSwitch << 4 | packet.swIn[i]));
  }
  return ports;
}

}  // namespace

TEST(ArtPollPacket, AsksEveryNodeToAnswerAndToTellOfChanges) {
  ArtPollPacket packet{};
  // With every byte preset, a field that encodeArtPoll forgets reads 0xEE below instead of a zero
  // that happens to be right.
  std::memset(&packet, 0xEE, sizeof packet);
  encodeArtPoll(packet);
  const auto bytes = bytesOf(packet);

  ASSERT_EQ(bytes.size(), 22U);
  EXPECT_EQ(slice(bytes, 0, 8), kIdBytes);
  EXPECT_EQ(bytes[8], 0x00) << "OpCode 0x2000, low byte first";
  EXPECT_EQ(bytes[9], 0x20);
  EXPECT_EQ(big16(bytes, 10), 14U);
  EXPECT_EQ(bytes[12], 0x02) << "reply on change, not targeted";
  EXPECT_EQ(big16(bytes, 14), 0U) << "target top";
  EXPECT_EQ(big16(bytes, 16), 0U) << "target bottom";
  EXPECT_EQ(big16(bytes, 18), 0U) << "ESTA manufacturer";
  EXPECT_EQ(big16(bytes, 20), 0x00FFU) << "OEM unknown";
}

TEST(ControllerReply, DescribesAControllerWithItsPortAddressesAsInputs) {
  ArtPollReplyPacket packet{};
  std::memset(&packet, 0xEE, sizeof packet);
  // Both must be of one net and sub-net, as the packet has room for one of each: 0x121 and 0x123
  // share net 1 and sub-net 2, and differ in SwIn, 1 and 3.
  const std::uint16_t ports[] = {0x121, 0x123};
  encodeControllerReply(packet, identity(), ports, 1, 12345);
  const auto bytes = bytesOf(packet);

  ASSERT_EQ(bytes.size(), 239U);
  EXPECT_EQ(slice(bytes, 0, 8), kIdBytes);
  EXPECT_EQ(bytes[8], 0x00) << "OpCode 0x2100, low byte first";
  EXPECT_EQ(bytes[9], 0x21);
  EXPECT_EQ(big32(bytes, 10), 0xC6120001U) << "IP";
  EXPECT_EQ(bytes[14], 0x36) << "port 0x1936, low byte first";
  EXPECT_EQ(bytes[15], 0x19);
  EXPECT_EQ(big16(bytes, 16), 0x0100U) << "firmware version";
  EXPECT_EQ(bytes[18], 0x01) << "net";
  EXPECT_EQ(bytes[19], 0x02) << "sub-net";
  EXPECT_EQ(slice(bytes, 26, 7), textBytes(std::string("dmxout\0", 7)));
  EXPECT_EQ(slice(bytes, 44, 30), textBytes(std::string("dmxout (DMX Bridge) on studio\0", 30)));
  // The counter has four digits in the report, so 12345 shows as 2345.
  EXPECT_EQ(std::string(packet.nodeReport), "#0001 [2345] dmxout sends 2 Port-Addresses");
  EXPECT_EQ(big16(bytes, 172), 2U) << "ports";
  EXPECT_EQ(slice(bytes, 174, 4), (std::vector<std::uint8_t>{0x40, 0x40, 0, 0})) << "inputs";
  EXPECT_EQ(slice(bytes, 178, 4), (std::vector<std::uint8_t>{0x80, 0x80, 0, 0})) << "good input";
  // Without outputs here, a NodeTable that hears this reply does not take dmxout for a node.
  EXPECT_EQ(slice(bytes, 182, 4), (std::vector<std::uint8_t>{0, 0, 0, 0})) << "no outputs";
  EXPECT_EQ(slice(bytes, 186, 4), (std::vector<std::uint8_t>{0x01, 0x03, 0, 0})) << "SwIn";
  EXPECT_EQ(slice(bytes, 190, 4), (std::vector<std::uint8_t>{0, 0, 0, 0})) << "SwOut";
  EXPECT_EQ(bytes[200], 0x01) << "style: controller";
  EXPECT_EQ(big32(bytes, 207), 0xC6120001U) << "bind IP";
  EXPECT_EQ(bytes[211], 1) << "bind index";
  EXPECT_EQ(bytes[212], 0x08) << "15-bit Port-Addresses";
  EXPECT_EQ(big16(bytes, 226), 44U) << "refresh rate";
  EXPECT_EQ(slice(bytes, 228, 11), std::vector<std::uint8_t>(11, 0)) << "filler";
}

TEST(ControllerReplies, HoldFourPortsOfOneNetAndSubNetEach) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> sent;
    std::vector<std::vector<std::uint16_t>> replies;
  };
  // A new reply starts after four ports or where the bits above the lowest four change: 15 is 0x0F
  // and 16 is 0x10, so they part although they are neighbours.
  const Case cases[] = {
      {"nothing sent: one reply without ports", {}, {{}}},
      {"one", {289}, {{289}}},
      {"sorted, each once", {3, 1, 2, 1}, {{1, 2, 3}}},
      {"five of one sub-net", {0, 1, 2, 3, 4}, {{0, 1, 2, 3}, {4}}},
      {"sub-nets apart", {15, 16}, {{15}, {16}}},
      {"nets apart", {0x0FF, 0x100, 0x7FFF}, {{0x0FF}, {0x100}, {0x7FFF}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerReplies replies(c.sent);
    std::vector<ArtPollReplyPacket> out;
    replies.answer({}, identity(), out);
    ASSERT_EQ(out.size(), c.replies.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(inputPortAddresses(out[i]), c.replies[i]) << "reply " << i;
      // Bind indexes count from 1 in the order of the replies, which tells apart packets that come
      // from the same address.
      EXPECT_EQ(out[i].bindIndex, i + 1);
    }
  }
}

TEST(ControllerReplies, AnswerATargetedPollOnlyWithTheRepliesOfPortsInItsRange) {
  // Gives three replies: 1 and 2 together, 17, and 300.
  ControllerReplies replies(std::vector<std::uint32_t>{1, 2, 17, 300});
  struct Case {
    PollRequest request;
    std::vector<std::uint8_t> bindIndexes;
  };
  // One port in the range is enough, and both ends belong to it: 2 to 17 brings replies 1 and 2,
  // while 3 to 16 falls between their ports and brings none. A reply keeps its bind index when
  // others are left out, so 17 alone comes as 2.
  const Case cases[] = {
      {{false, 0, 0}, {1, 2, 3}}, {{true, 0, 0x7FFF}, {1, 2, 3}},
      {{true, 2, 17}, {1, 2}},    {{true, 17, 17}, {2}},
      {{true, 3, 16}, {}},        {{true, 301, 0x7FFF}, {}},
      {{true, 300, 300}, {3}},
  };
  for (const Case& c : cases) {
    std::vector<ArtPollReplyPacket> out;
    replies.answer(c.request, identity(), out);
    std::vector<std::uint8_t> bindIndexes;
    for (const auto& packet : out) bindIndexes.push_back(packet.bindIndex);
    EXPECT_EQ(bindIndexes, c.bindIndexes) << c.request.bottom << "-" << c.request.top;
  }
}

TEST(ControllerReplies, CountEveryReplyInTheNodeReport) {
  ControllerReplies replies(std::vector<std::uint32_t>{1, 100});
  std::vector<ArtPollReplyPacket> out;
  replies.answer({}, identity(), out);
  // The second call replaces the packets in out. Its two replies carry counts 2 and 3 because the
  // first call used 0 and 1.
  replies.answer({}, identity(), out);
  EXPECT_EQ(std::string(out[0].nodeReport).substr(0, 12), "#0001 [0002]");
  EXPECT_EQ(std::string(out[1].nodeReport).substr(0, 12), "#0001 [0003]");
}

// A poller on another port would not hear a reply broadcast to 6454, so it gets one at the address
// and port it asked from.
TEST(ControllerReplies, GoToTheBroadcastAddressOnPort6454OrBackToAPollerOnAnotherPort) {
  const Ipv4Address broadcast = 0xC61200FF;
  EXPECT_EQ(answerDestination({0xC6120002, 6454}, broadcast).address, broadcast);
  EXPECT_EQ(answerDestination({0xC6120002, 6454}, broadcast).port, 6454);
  EXPECT_EQ(answerDestination({0xC6120002, 50123}, broadcast).address, 0xC6120002U);
  EXPECT_EQ(answerDestination({0xC6120002, 50123}, broadcast).port, 50123);
}
