/*
 * Turns one received datagram into a poll request, a node's reply or the reason it is ignored.
 * parseArtNet checks the head and picks a parser by OpCode; the parser checks the length before it
 * reads at fixed offsets, because the 16- and 32-bit readers check no bounds themselves. Fields
 * are read from the bytes rather than through the packet structs, since datagrams of older senders
 * may end before the struct does.
 */
#include "tools/dmxout/artnet/received_packet.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// The ID and the OpCode, which is as far as the packets agree: ArtPollReply has no version field
// after them.
constexpr std::size_t kHeadBytes = offsetof(ArtDmxPacket, version);

unsigned littleEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | (static_cast<unsigned>(bytes[at + 1]) << 8);
}

unsigned bigEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (static_cast<unsigned>(bytes[at]) << 8) | bytes[at + 1];
}

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(bigEndian16(bytes, at)) << 16) | bigEndian16(bytes, at + 2);
}

// Names go into status lines: nothing that could move the cursor, end the line or close the
// quotes around them.
char shownCharacter(std::uint8_t byte) {
  if (byte == '"') return '\'';
  return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
}

// NodeName starts zeroed and is one longer than the shortName field, so a name that fills all 18
// bytes without a terminator still ends in a zero. A longer field must not be passed.
NodeName readName(std::span<const std::uint8_t> field) {
  NodeName name{};
  for (std::size_t i = 0; i < field.size() && field[i] != 0; ++i)
    name[i] = shownCharacter(field[i]);
  return name;
}

ReceivedPacket parsePoll(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kShortestArtPoll) return Ignored::tooShort;
  if (bigEndian16(bytes, offsetof(ArtPollPacket, version)) < kArtNetProtocolVersion) {
    return Ignored::oldProtocol;
  }
  PollRequest request;
  request.targeted = (bytes[offsetof(ArtPollPacket, flags)] & kPollFlagTargeted) != 0;
  if (request.targeted) {
    // A plain poll may stop after 14 bytes, but a targeted one must reach the end of targetBottom,
    // 18 bytes. Without the flag the range keeps its defaults, which span all Port-Addresses.
    if (bytes.size() < offsetof(ArtPollPacket, estaMan)) return Ignored::tooShort;
    request.top = static_cast<std::uint16_t>(
        bigEndian16(bytes, offsetof(ArtPollPacket, targetTop)) & kMaxArtNetPortAddress);
    request.bottom = static_cast<std::uint16_t>(
        bigEndian16(bytes, offsetof(ArtPollPacket, targetBottom)) & kMaxArtNetPortAddress);
  }
  return request;
}

using Reply = ArtPollReplyPacket;

// A port counts when it can output DMX from the network and says it does now: olad lists its
// unpatched ports too, with GoodOutput 0.
bool outputsNow(std::span<const std::uint8_t> bytes, std::size_t port) {
  return (bytes[offsetof(Reply, portTypes) + port] & kPortOutputs) != 0 &&
         (bytes[offsetof(Reply, goodOutputA) + port] & kPortPassesData) != 0;
}

// The Port-Addresses of the ports that output DMX now, ascending, each once.
void readOutputs(std::span<const std::uint8_t> bytes, unsigned ports, NodeReply& reply) {
  // netSwitch 0x12 and subSwitch 0x3 give 0x1230, and a port with swOut 4 then becomes 0x1234.
  const unsigned netAndSubNet = ((bytes[offsetof(Reply, netSwitch)] & 0x7FU) << 8) |
                                ((bytes[offsetof(Reply, subSwitch)] & 0x0FU) << 4);
  for (std::size_t port = 0; port < ports; ++port) {
    if (!outputsNow(bytes, port)) continue;
    const auto portAddress =
        static_cast<std::uint16_t>(netAndSubNet | (bytes[offsetof(Reply, swOut) + port] & 0x0FU));
    const auto taken = reply.outputPortAddresses();
    // Ports may share a Port-Address, so it is looked up among those already stored. The append
    // cannot overrun outputs, because parseReply lets at most four ports through.
    if (std::find(taken.begin(), taken.end(), portAddress) == taken.end()) {
      reply.outputs[reply.outputCount++] = portAddress;
    }
  }
  std::sort(reply.outputs.begin(), reply.outputs.begin() + reply.outputCount);
}

ReceivedPacket parseReply(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kShortestUsableReply) return Ignored::tooShort;
  const unsigned ports = bigEndian16(bytes, offsetof(Reply, numPorts));
  // This has to come before readOutputs, which uses the count to index tables of four entries.
  if (ports > kMaxReplyPorts) return Ignored::tooManyPorts;
  NodeReply reply;
  // The node's address is the one stated in the packet; the sender of the datagram is not known
  // here.
  reply.address = bigEndian32(bytes, offsetof(Reply, ip));
  if (!isNodeAddress(reply.address)) return Ignored::unreachableNode;
  // Replies from before Art-Net 3 end before it.
  if (bytes.size() > offsetof(Reply, bindIndex)) {
    // When the field is missing bindIndex stays 0, which differs from the 1 of a numbered first
    // reply.
    reply.bindIndex = bytes[offsetof(Reply, bindIndex)];
  }
  reply.shortName = readName(bytes.subspan(offsetof(Reply, shortName), sizeof Reply::shortName));
  readOutputs(bytes, ports, reply);
  return reply;
}

}  // namespace

bool isNodeAddress(Ipv4Address address) noexcept {
  const unsigned first = address >> 24;
  return first != 0 && first != 127 && first < 224;
}

ReceivedPacket parseArtNet(std::span<const std::uint8_t> datagram) noexcept {
  // The size is tested first so that neither the ID comparison nor the OpCode read goes past the
  // end.
  if (datagram.size() < kHeadBytes ||
      std::memcmp(datagram.data(), kArtNetId, sizeof kArtNetId) != 0) {
    return Ignored::notArtNet;
  }
  switch (littleEndian16(datagram, offsetof(ArtDmxPacket, opCode))) {
    case kOpPoll: return parsePoll(datagram);
    case kOpPollReply: return parseReply(datagram);
    default: return Ignored::unusedOpCode;
  }
}
