#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "tools/dmxout/net/network.h"

// Art-Net 4's discovery: a controller sends ArtPoll, every node and controller that hears it
// answers with ArtPollReply, which says who it is and which Port-Addresses its ports use. Both go
// to UDP port 6454.

// ArtPoll as Art-Net 4 has it; senders of older versions stop after diagPriority (14 bytes).
struct ArtPollPacket {
  char id[8];
  std::uint8_t opCode[2];   // 0x2000, little-endian
  std::uint8_t version[2];  // 14, big-endian
  std::uint8_t flags;       // kPollFlag...
  std::uint8_t diagPriority;
  // The range of Port-Addresses whose nodes are to answer, in targeted mode; big-endian.
  std::uint8_t targetTop[2];
  std::uint8_t targetBottom[2];
  std::uint8_t estaMan[2];  // big-endian
  std::uint8_t oem[2];      // big-endian
};
static_assert(sizeof(ArtPollPacket) == 22);
static_assert(offsetof(ArtPollPacket, opCode) == 8);
static_assert(offsetof(ArtPollPacket, version) == 10);
static_assert(offsetof(ArtPollPacket, flags) == 12);
static_assert(offsetof(ArtPollPacket, diagPriority) == 13);
static_assert(offsetof(ArtPollPacket, targetTop) == 14);
static_assert(offsetof(ArtPollPacket, targetBottom) == 16);
static_assert(offsetof(ArtPollPacket, estaMan) == 18);
static_assert(offsetof(ArtPollPacket, oem) == 20);
// What an ArtPoll from before Art-Net 4 carries.
inline constexpr std::size_t kShortestArtPoll = offsetof(ArtPollPacket, targetTop);

// Send an ArtPollReply whenever something about the node changes, not only when polled.
inline constexpr std::uint8_t kPollFlagReplyOnChange = 0x02;
// Only nodes with a Port-Address between targetBottom and targetTop are to answer.
inline constexpr std::uint8_t kPollFlagTargeted = 0x20;

struct ArtPollReplyPacket {
  char id[8];
  std::uint8_t opCode[2];  // 0x2100, little-endian; no protocol version follows
  std::uint8_t ip[4];
  std::uint8_t port[2];      // 0x1936, little-endian
  std::uint8_t versInfo[2];  // the firmware version, big-endian
  std::uint8_t netSwitch;    // bits 14-8 of every port's Port-Address
  std::uint8_t subSwitch;    // bits 7-4
  std::uint8_t oem[2];       // big-endian
  std::uint8_t ubeaVersion;
  std::uint8_t status1;
  std::uint8_t estaMan[2];      // little-endian
  char shortName[18];           // zero-terminated
  char longName[64];            // zero-terminated
  char nodeReport[64];          // "#xxxx [yyyy] text": a status code, a count of replies, a text
  std::uint8_t numPorts[2];     // big-endian, at most 4
  std::uint8_t portTypes[4];    // kPortOutputs, kPortInputs and the protocol, 0 for DMX512
  std::uint8_t goodInput[4];    // kGoodInputData...
  std::uint8_t goodOutputA[4];  // kGoodOutputData...
  std::uint8_t swIn[4];         // bits 3-0 of each input port's Port-Address
  std::uint8_t swOut[4];        // bits 3-0 of each output port's Port-Address
  std::uint8_t acnPriority;
  std::uint8_t swMacro;
  std::uint8_t swRemote;
  std::uint8_t spare[3];
  std::uint8_t style;  // kStyleNode, kStyleController, ...
  std::uint8_t mac[6];
  std::uint8_t bindIp[4];
  std::uint8_t bindIndex;  // which of a device's replies this is, 1 for the first
  std::uint8_t status2;
  std::uint8_t goodOutputB[4];
  std::uint8_t status3;
  std::uint8_t defaultRespUid[6];
  std::uint8_t user[2];
  std::uint8_t refreshRate[2];  // frames a second, big-endian
  std::uint8_t filler[11];
};
static_assert(sizeof(ArtPollReplyPacket) == 239);
static_assert(offsetof(ArtPollReplyPacket, opCode) == 8);
static_assert(offsetof(ArtPollReplyPacket, ip) == 10);
static_assert(offsetof(ArtPollReplyPacket, port) == 14);
static_assert(offsetof(ArtPollReplyPacket, versInfo) == 16);
static_assert(offsetof(ArtPollReplyPacket, netSwitch) == 18);
static_assert(offsetof(ArtPollReplyPacket, subSwitch) == 19);
static_assert(offsetof(ArtPollReplyPacket, oem) == 20);
static_assert(offsetof(ArtPollReplyPacket, ubeaVersion) == 22);
static_assert(offsetof(ArtPollReplyPacket, status1) == 23);
static_assert(offsetof(ArtPollReplyPacket, estaMan) == 24);
static_assert(offsetof(ArtPollReplyPacket, shortName) == 26);
static_assert(offsetof(ArtPollReplyPacket, longName) == 44);
static_assert(offsetof(ArtPollReplyPacket, nodeReport) == 108);
static_assert(offsetof(ArtPollReplyPacket, numPorts) == 172);
static_assert(offsetof(ArtPollReplyPacket, portTypes) == 174);
static_assert(offsetof(ArtPollReplyPacket, goodInput) == 178);
static_assert(offsetof(ArtPollReplyPacket, goodOutputA) == 182);
static_assert(offsetof(ArtPollReplyPacket, swIn) == 186);
static_assert(offsetof(ArtPollReplyPacket, swOut) == 190);
static_assert(offsetof(ArtPollReplyPacket, acnPriority) == 194);
static_assert(offsetof(ArtPollReplyPacket, swMacro) == 195);
static_assert(offsetof(ArtPollReplyPacket, swRemote) == 196);
static_assert(offsetof(ArtPollReplyPacket, spare) == 197);
static_assert(offsetof(ArtPollReplyPacket, style) == 200);
static_assert(offsetof(ArtPollReplyPacket, mac) == 201);
static_assert(offsetof(ArtPollReplyPacket, bindIp) == 207);
static_assert(offsetof(ArtPollReplyPacket, bindIndex) == 211);
static_assert(offsetof(ArtPollReplyPacket, status2) == 212);
static_assert(offsetof(ArtPollReplyPacket, goodOutputB) == 213);
static_assert(offsetof(ArtPollReplyPacket, status3) == 217);
static_assert(offsetof(ArtPollReplyPacket, defaultRespUid) == 218);
static_assert(offsetof(ArtPollReplyPacket, user) == 224);
static_assert(offsetof(ArtPollReplyPacket, refreshRate) == 226);
static_assert(offsetof(ArtPollReplyPacket, filler) == 228);
// Replies of older nodes end early; one that ends before the output switches says nothing a
// controller can send to.
inline constexpr std::size_t kShortestUsableReply = offsetof(ArtPollReplyPacket, acnPriority);

inline constexpr std::size_t kMaxReplyPorts = 4;
// PortTypes bits.
inline constexpr std::uint8_t kPortOutputs = 0x80;  // outputs DMX it gets from the network
inline constexpr std::uint8_t kPortInputs = 0x40;   // puts DMX onto the network
// GoodInput and GoodOutputA bit 7: the port is passing data now.
inline constexpr std::uint8_t kPortPassesData = 0x80;
inline constexpr std::uint8_t kStyleNode = 0x00;
inline constexpr std::uint8_t kStyleController = 0x01;
// Status2 bit 3: Port-Addresses are 15 bits wide (Art-Net 3 and later).
inline constexpr std::uint8_t kStatus2PortAddress15Bit = 0x08;

// Fills packet with the ArtPoll dmxout sends: every node is to answer, and again whenever
// something about it changes.
void encodeArtPoll(ArtPollPacket& packet) noexcept;

// Who dmxout says it is in its ArtPollReply.
struct ControllerIdentity {
  // dmxout's address on the network the reply goes to.
  Ipv4Address address = 0;
  std::string_view longName;  // cut to 63 bytes
  std::uint16_t firmwareVersion = 0;
  std::uint16_t refreshRate = 0;  // frames a second
};

// Fills packet with the reply of a controller that sends the given Port-Addresses: at most four
// of them, all of one net and sub-net, as input ports. bindIndex numbers the replies of one
// answer from 1; replies counts every reply sent so far, for the node report.
void encodeControllerReply(ArtPollReplyPacket& packet, const ControllerIdentity& identity,
                           std::span<const std::uint16_t> portAddresses, std::uint8_t bindIndex,
                           unsigned replies) noexcept;

std::span<const std::uint8_t> bytesOf(const ArtPollPacket& packet) noexcept;
std::span<const std::uint8_t> bytesOf(const ArtPollReplyPacket& packet) noexcept;
