#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/common/universe.h"

// Art-Net 4's ArtDmx packet: one universe of DMX512 slots to UDP port 6454 of a node.

inline constexpr std::uint16_t kArtNetPort = 6454;
// The 15-bit Port-Address: net (7 bits), sub-net (4 bits) and universe (4 bits).
inline constexpr std::uint32_t kMaxArtNetPortAddress = 0x7FFF;

struct ArtDmxPacket {
  char id[8];               // "Art-Net" and a zero byte
  std::uint8_t opCode[2];   // 0x5000, little-endian
  std::uint8_t version[2];  // 14, big-endian
  std::uint8_t sequence;    // 1-255, 0 would switch the receiver's reordering off
  std::uint8_t physical;
  std::uint8_t subUni;     // sub-net and universe: the low byte of the Port-Address
  std::uint8_t net;        // the high 7 bits of the Port-Address
  std::uint8_t length[2];  // slots, big-endian
  std::uint8_t data[kChannelCount];
};
static_assert(sizeof(ArtDmxPacket) == 530);
static_assert(offsetof(ArtDmxPacket, opCode) == 8);
static_assert(offsetof(ArtDmxPacket, version) == 10);
static_assert(offsetof(ArtDmxPacket, sequence) == 12);
static_assert(offsetof(ArtDmxPacket, physical) == 13);
static_assert(offsetof(ArtDmxPacket, subUni) == 14);
static_assert(offsetof(ArtDmxPacket, net) == 15);
static_assert(offsetof(ArtDmxPacket, length) == 16);
static_assert(offsetof(ArtDmxPacket, data) == 18);

// Fills packet with an ArtDmx of the whole universe; portAddress is at most kMaxArtNetPortAddress.
void encodeArtDmx(ArtDmxPacket& packet, std::uint32_t portAddress, std::uint8_t sequence,
                  const Universe& slots) noexcept;

// The sequence number after sequence: 1-255, wrapping past 0 back to 1.
std::uint8_t nextArtNetSequence(std::uint8_t sequence) noexcept;

std::span<const std::uint8_t> bytesOf(const ArtDmxPacket& packet) noexcept;
