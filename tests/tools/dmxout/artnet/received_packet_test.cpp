/*
 * Feeds datagrams to parseArtNet and compares each result with an expected one: a node's reply, a
 * poll request or the reason for ignoring the datagram. The replies start from one captured from
 * olad, which helpers change or cut, so that a case departs from a known packet just where its
 * name says. Polls come from the program's own encoder and are then altered; the remaining
 * datagrams are bare heads or literal bytes. Tables of cases run through one parameterized test,
 * and a separate test checks the address rule at the edges of its ranges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/tools/dmxout/packet_bytes.h"
#include "tools/dmxout/artnet/poll_packets.h"
#include "tools/dmxout/artnet/received_packet.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fromHex(const std::string& hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// olad 0.10.9's reply, as captured: net 1, sub-net 2, its first port patched (GoodOutput 0x80,
// SwOut 0x21, as olad repeats the sub-net in the high bits: Port-Address 289), the other three
// unpatched on 1:2:0.
const Bytes kOladReply = fromHex(
    "4172742d4e6574000021c6120002361900000102043100d2707a4f4c41202d204172744e6574206e6f6465004f"
    "4c41202d204172744e6574206e6f64650000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000002330303031205b315d204f4c410000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000004c0c0c0c00808"
    "0808800000002020202021202020000000000000005ec6e8e417ebc61200020008000000000000000000000000"
    "0000000000000000000000000000");

// The array starts zeroed and its last element is never written, so the text keeps a terminating
// zero and a longer one is cut.
NodeName name(const std::string& text) {
  NodeName shown{};
  std::memcpy(shown.data(), text.data(), std::min(text.size(), shown.size() - 1));
  return shown;
}

// The outputs must be given as the parser is to deliver them, ascending and without repeats, and
// must fit the array in NodeReply: they are copied to its start, and outputCount says how many of
// its elements count.
NodeReply reply(Ipv4Address address, const std::string& shortName,
                std::vector<std::uint16_t> outputs, std::uint8_t bindIndex = 0) {
  NodeReply expected;
  expected.address = address;
  expected.bindIndex = bindIndex;
  expected.shortName = name(shortName);
  expected.outputCount = static_cast<std::uint8_t>(outputs.size());
  std::copy(outputs.begin(), outputs.end(), expected.outputs.begin());
  return expected;
}

constexpr Ipv4Address kOlad = 0xC6120002;  // 198.18.0.2
// 289 is net 1, sub-net 2 and the low four bits of SwOut 0x21: 1 * 256 + 2 * 16 + 1.
const NodeReply kOladNode = reply(kOlad, "OLA - ArtNet node", {289});

// olad's reply, changed.
Bytes oladReplyWith(const std::function<void(Bytes&)>& change) {
  Bytes bytes = kOladReply;
  change(bytes);
  return bytes;
}

Bytes oladReplyCutTo(std::size_t size) {
  return {kOladReply.begin(), kOladReply.begin() + static_cast<std::ptrdiff_t>(size)};
}

void putName(Bytes& bytes, std::size_t at, const std::string& text) {
  std::memcpy(bytes.data() + at, text.data(), text.size());
}

// The target range, 5 to 0x0123, is set even without the targeted flag 0x20, so the cases also
// show that it is then disregarded. Cut to 14 bytes, a poll ends before the range; cut to 18,
// right after it. The size must not exceed the encoded packet.
Bytes poll(std::size_t size, std::uint8_t flags = 0x02, std::uint16_t version = 14) {
  ArtPollPacket packet{};
  encodeArtPoll(packet);
  packet.flags = flags;
  packet.version[0] = static_cast<std::uint8_t>(version >> 8);
  packet.version[1] = static_cast<std::uint8_t>(version);
  packet.targetTop[0] = 0x01;  // 0x0123
  packet.targetTop[1] = 0x23;
  packet.targetBottom[1] = 0x05;
  const auto bytes = bytesOf(packet);
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

// The ID, the OpCode and protocol version 14, then zeros up to size, or cut to it.
Bytes head(std::uint16_t opCode, std::size_t size) {
  // At least 12 bytes are made first, because the version is written at index 11 even when a
  // shorter head is wanted. The resize at the end then cuts it: 9 bytes keep half of the OpCode.
  Bytes bytes(std::max<std::size_t>(size, 12), 0);
  std::memcpy(bytes.data(), "Art-Net", 8);
  // The OpCode goes low byte first, unlike the version after it: 0x8100 becomes 00 81.
  bytes[8] = static_cast<std::uint8_t>(opCode);
  bytes[9] = static_cast<std::uint8_t>(opCode >> 8);
  bytes[11] = 14;
  bytes.resize(size);
  return bytes;
}

struct PacketCase {
  const char* name;
  Bytes datagram;
  ReceivedPacket expected;
};

// GoogleTest finds this overload through the argument's namespace and names the case in a failure,
// where EXPECT_TRUE shows neither of the compared values.
void PrintTo(const PacketCase& c, std::ostream* out) { *out << c.name; }

class ParseArtNet : public testing::TestWithParam<PacketCase> {};

}  // namespace

TEST_P(ParseArtNet, TakesWhatIsWellFormedAndIgnoresTheRest) {
  EXPECT_TRUE(parseArtNet(GetParam().datagram) == GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ParseArtNet,
    testing::Values(
        PacketCase{"olad's reply: its patched port only", kOladReply, kOladNode},
        PacketCase{"an older node's reply, ending after the output switches",
                   oladReplyCutTo(kShortestUsableReply), kOladNode},
        PacketCase{"one that stops before its bind index", oladReplyCutTo(211), kOladNode},
        PacketCase{"a later version's longer reply",
                   oladReplyWith([](Bytes& b) { b.resize(600, 0xAA); }), kOladNode},
        PacketCase{"the bind index of a device's second reply",
                   oladReplyWith([](Bytes& b) { b[211] = 2; }),
                   reply(kOlad, "OLA - ArtNet node", {289}, 2)},
        PacketCase{"every patched port, each Port-Address once, ascending",
                   oladReplyWith([](Bytes& b) {
                     // All four ports count as patched, on net 1, sub-net 2, which starts at 288.
                     // SwOut 9, 3, 9 and 0 make 297, 291, 297 and 288; the repeat is dropped and
                     // the rest sorted.
                     std::memset(b.data() + 182, 0x80, 4);
                     const std::uint8_t swOut[] = {9, 3, 9, 0};
                     std::memcpy(b.data() + 190, swOut, 4);
                   }),
                   reply(kOlad, "OLA - ArtNet node", {288, 291, 297})},
        PacketCase{"a port that passes data but cannot output",
                   oladReplyWith([](Bytes& b) { b[174] = 0x40; }),
                   reply(kOlad, "OLA - ArtNet node", {})},
        PacketCase{"ports beyond the number of ports", oladReplyWith([](Bytes& b) {
                     // The other three ports are patched too, with SwOut 0x20. Going by GoodOutput
                     // alone would add 288, so the number of ports has to end the search after the
                     // first.
                     b[173] = 1;
                     std::memset(b.data() + 182, 0x80, 4);
                   }),
                   kOladNode},
        PacketCase{"no ports", oladReplyWith([](Bytes& b) { b[173] = 0; }),
                   reply(kOlad, "OLA - ArtNet node", {})},
        PacketCase{"switches with bits beyond the Port-Address", oladReplyWith([](Bytes& b) {
                     // Of 0x81 the low seven bits count, of 0xF2 and 0x53 the low four: 1, 2 and 3
                     // make 0x123.
                     b[18] = 0x81;
                     b[19] = 0xF2;
                     b[190] = 0x53;
                   }),
                   reply(kOlad, "OLA - ArtNet node", {0x123})},
        PacketCase{"the highest Port-Address", oladReplyWith([](Bytes& b) {
                     b[18] = 0x7F;
                     b[19] = 0x0F;
                     b[190] = 0x0F;
                   }),
                   reply(kOlad, "OLA - ArtNet node", {0x7FFF})}));

// The run of N also fills the two text fields after the short name, so reading must stop at the
// field's 18 bytes by itself. In the terminal case, control and non-ASCII bytes become question
// marks and double quotes single ones; 11 bytes are overwritten, which leaves "t node" of the old
// name. The number of ports is 16 bits wide: 260 is 01 04, and its low byte alone would pass.
INSTANTIATE_TEST_SUITE_P(
    HostileReplies, ParseArtNet,
    testing::Values(
        PacketCase{"a short name without its terminator",
                   oladReplyWith([](Bytes& b) { std::memset(b.data() + 26, 'N', 18 + 64 + 64); }),
                   reply(kOlad, std::string(18, 'N'), {289})},
        PacketCase{"a name that would write to the terminal and end the line",
                   oladReplyWith([](Bytes& b) { putName(b, 26, "\x1b[2J\"x\"\n\x7f\xc3\xa9"); }),
                   reply(kOlad, "?[2J'x'????t node", {289})},
        PacketCase{"4 ports claimed, the packet ending in its port types", oladReplyCutTo(176),
                   Ignored::tooShort},
        PacketCase{"5 ports", oladReplyWith([](Bytes& b) { b[173] = 5; }), Ignored::tooManyPorts},
        PacketCase{"32,768 ports", oladReplyWith([](Bytes& b) { b[172] = 0x80, b[173] = 0; }),
                   Ignored::tooManyPorts},
        PacketCase{"260 ports, whose low byte says 4", oladReplyWith([](Bytes& b) { b[172] = 1; }),
                   Ignored::tooManyPorts},
        PacketCase{"address 0.0.0.0", oladReplyWith([](Bytes& b) { std::memset(&b[10], 0, 4); }),
                   Ignored::unreachableNode},
        PacketCase{"address 0.1.2.3", oladReplyWith([](Bytes& b) { b[10] = 0; }),
                   Ignored::unreachableNode},
        PacketCase{"address 127.0.0.1",
                   oladReplyWith([](Bytes& b) { b[10] = 127, b[11] = 0, b[12] = 0, b[13] = 1; }),
                   Ignored::unreachableNode},
        PacketCase{"a multicast address", oladReplyWith([](Bytes& b) { b[10] = 239; }),
                   Ignored::unreachableNode},
        PacketCase{"the broadcast address 255.255.255.255",
                   oladReplyWith([](Bytes& b) { std::memset(&b[10], 0xFF, 4); }),
                   Ignored::unreachableNode},
        PacketCase{"a reserved address", oladReplyWith([](Bytes& b) { b[10] = 240; }),
                   Ignored::unreachableNode}));

// The version is read high byte first, so 0E 00 is 3584 and passes the minimum of 14. An
// untargeted poll is complete with 14 bytes, while flag 0x20 makes the range up to byte 18
// necessary.
INSTANTIATE_TEST_SUITE_P(
    Polls, ParseArtNet,
    testing::Values(PacketCase{"Art-Net 4's poll", poll(22), PollRequest{}},
                    PacketCase{"an older controller's poll", poll(14), PollRequest{}},
                    PacketCase{"a targeted poll", poll(22, 0x22), PollRequest{true, 5, 0x123}},
                    PacketCase{"a targeted poll of an older layout that ends after its range",
                               poll(18, 0x20), PollRequest{true, 5, 0x123}},
                    PacketCase{"a targeted poll without its range", poll(14, 0x20),
                               Ignored::tooShort},
                    PacketCase{"a poll cut before its priority", poll(13), Ignored::tooShort},
                    PacketCase{"protocol version 13", poll(22, 0x02, 13), Ignored::oldProtocol},
                    PacketCase{"protocol version 0x0E00, low byte first", poll(22, 0x02, 0x0E00),
                               PollRequest{}}));

// The two wrong IDs need their explicit length of 10, as a zero byte inside would otherwise end
// the string. Their last two bytes are ArtPoll's OpCode, which leaves the ID as the reason to
// ignore them.
INSTANTIATE_TEST_SUITE_P(
    NotForDiscovery, ParseArtNet,
    testing::Values(
        PacketCase{"nothing", {}, Ignored::notArtNet},
        PacketCase{"a head cut short", head(kOpPoll, 9), Ignored::notArtNet},
        PacketCase{"another ID", textBytes(std::string("Art-Nez\0\0\x20", 10)), Ignored::notArtNet},
        PacketCase{"the ID without its zero byte", textBytes(std::string("Art-Net!\0\x20", 10)),
                   Ignored::notArtNet},
        PacketCase{"an ArtDmx", head(kOpDmx, 530), Ignored::unusedOpCode},
        PacketCase{"an ArtSync", head(kOpSync, 14), Ignored::unusedOpCode},
        PacketCase{"olad's ArtTodData", head(0x8100, 28), Ignored::unusedOpCode},
        PacketCase{"a poll's OpCode high byte first", head(0x0020, 22), Ignored::unusedOpCode},
        PacketCase{"just an OpCode", head(kOpPollReply, 10), Ignored::tooShort}));

TEST(NodeAddress, IsOnlyOneANodeOfANetworkCanHave) {
  const std::pair<Ipv4Address, bool> cases[] = {
      {0x0A000001, true},  {0xC6120002, true},  {0x01000000, true},  {0xDFFFFFFF, true},
      {0x00000000, false}, {0x00FFFFFF, false}, {0x7F000001, false}, {0xE0000000, false},
      {0xEFFF0001, false}, {0xF0000000, false}, {0xFFFFFFFF, false},
  };
  for (const auto& [address, node] : cases) EXPECT_EQ(isNodeAddress(address), node) << address;
}
