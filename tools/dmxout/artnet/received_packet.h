#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <variant>

#include "tools/dmxout/artnet/artnet_packet.h"
#include "tools/dmxout/artnet/poll_packets.h"
#include "tools/dmxout/net/network.h"

// What dmxout makes of a datagram that arrives on its Art-Net port. Anyone on the network can
// send one, so nothing in it is trusted: every length and count is checked against the bytes
// that arrived, names are read only as far as their fields go, and an address is taken only when
// a node could really be reached there. The parser keeps no state.

// An ArtPoll: who is asked to answer.
struct PollRequest {
  // In targeted mode only those with a Port-Address from bottom to top answer.
  bool targeted = false;
  std::uint16_t bottom = 0;
  std::uint16_t top = kMaxArtNetPortAddress;

  bool operator==(const PollRequest&) const = default;
};

// A short name as it can be shown: printable ASCII only, zero-terminated.
using NodeName = std::array<char, sizeof ArtPollReplyPacket::shortName + 1>;

// What a well-formed ArtPollReply says: where the device is and which Port-Addresses its ports
// output. One device may send several replies, one per group of up to four ports, told apart by
// bindIndex.
struct NodeReply {
  Ipv4Address address = 0;
  std::uint8_t bindIndex = 0;
  NodeName shortName{};
  // The Port-Addresses of the ports that output DMX from the network now, ascending, each once.
  std::uint8_t outputCount = 0;
  std::array<std::uint16_t, kMaxReplyPorts> outputs{};

  [[nodiscard]] std::span<const std::uint16_t> outputPortAddresses() const {
    return {outputs.data(), outputCount};
  }
  bool operator==(const NodeReply&) const = default;
};

// Why a datagram is not acted on.
enum class Ignored : std::uint8_t {
  notArtNet,        // shorter than a head, or without the Art-Net ID
  unusedOpCode,     // Art-Net, but nothing dmxout acts on (ArtDmx, ArtTodData, ...)
  tooShort,         // ends before the fields its OpCode and flags call for
  oldProtocol,      // a protocol version before 14
  tooManyPorts,     // an ArtPollReply that claims more than four ports
  unreachableNode,  // an ArtPollReply naming an address no node can have
};

using ReceivedPacket = std::variant<Ignored, PollRequest, NodeReply>;

ReceivedPacket parseArtNet(std::span<const std::uint8_t> datagram) noexcept;

// Whether frames may go to address: no broadcast, multicast, loopback or "this network" address
// (0.0.0.0/8), only one a node of a network can have.
bool isNodeAddress(Ipv4Address address) noexcept;
