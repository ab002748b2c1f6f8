#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/common/universe.h"

// Art-Net 4's packets that go out with the frames: ArtDmx, one universe of DMX512 slots to UDP
// port 6454 of a node, and ArtSync, which tells nodes in sync mode to output the ArtDmx they
// hold. Every Art-Net packet starts with the 8-byte ID and the OpCode, low byte first.

inline constexpr std::uint16_t kArtNetPort = 6454;
// The 15-bit Port-Address: net (7 bits), sub-net (4 bits) and universe (4 bits).
inline constexpr std::uint32_t kMaxArtNetPortAddress = 0x7FFF;

inline constexpr char kArtNetId[8] = "Art-Net";
inline constexpr std::uint16_t kArtNetProtocolVersion = 14;
inline constexpr std::uint16_t kOpPoll = 0x2000;
inline constexpr std::uint16_t kOpPollReply = 0x2100;
inline constexpr std::uint16_t kOpDmx = 0x5000;
inline constexpr std::uint16_t kOpSync = 0x5200;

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

struct ArtSyncPacket {
  char id[8];
  std::uint8_t opCode[2];   // 0x5200, little-endian
  std::uint8_t version[2];  // 14, big-endian
  std::uint8_t aux1;        // 0
  std::uint8_t aux2;        // 0
};
static_assert(sizeof(ArtSyncPacket) == 14);
static_assert(offsetof(ArtSyncPacket, opCode) == 8);
static_assert(offsetof(ArtSyncPacket, version) == 10);
static_assert(offsetof(ArtSyncPacket, aux1) == 12);
static_assert(offsetof(ArtSyncPacket, aux2) == 13);

// Fills packet with an ArtDmx of the whole universe; portAddress is at most kMaxArtNetPortAddress.
void encodeArtDmx(ArtDmxPacket& packet, std::uint32_t portAddress, std::uint8_t sequence,
                  const Universe& slots) noexcept;

// The sequence number after sequence: 1-255, wrapping past 0 back to 1.
std::uint8_t nextArtNetSequence(std::uint8_t sequence) noexcept;

void encodeArtSync(ArtSyncPacket& packet) noexcept;

// Writes the ID and the OpCode that every Art-Net packet begins with.
void putArtNetHead(char (&id)[8], std::uint8_t (&opCode)[2], std::uint16_t code) noexcept;

std::span<const std::uint8_t> bytesOf(const ArtDmxPacket& packet) noexcept;
std::span<const std::uint8_t> bytesOf(const ArtSyncPacket& packet) noexcept;
