#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "tools/common/universe.h"

// sACN, ANSI E1.31-2016: the data packet that carries one universe, the synchronization packet
// that tells receivers to output the data packets they hold for it, and the universe discovery
// packet that lists the universes a source sends. All go to UDP port 5568.

inline constexpr std::uint16_t kSacnPort = 5568;
inline constexpr std::uint32_t kMinSacnUniverse = 1;
inline constexpr std::uint32_t kMaxSacnUniverse = 63999;
// The universe whose multicast group the discovery packets go to.
inline constexpr std::uint32_t kSacnDiscoveryUniverse = 64214;
// Universes one discovery page can list.
inline constexpr std::size_t kDiscoveryPageUniverses = 512;

using Cid = std::array<std::uint8_t, 16>;

// The root layer both packets begin with.
struct E131RootLayer {
  std::uint8_t preambleSize[2];   // 0x0010
  std::uint8_t postambleSize[2];  // 0
  std::uint8_t packetId[12];      // "ASC-E1.17" and three zero bytes
  std::uint8_t flagsAndLength[2];
  std::uint8_t vector[4];
  std::uint8_t cid[16];
};
static_assert(sizeof(E131RootLayer) == 38);
static_assert(offsetof(E131RootLayer, flagsAndLength) == 16);
static_assert(offsetof(E131RootLayer, vector) == 18);
static_assert(offsetof(E131RootLayer, cid) == 22);

struct E131DataPacket {
  E131RootLayer root;
  // Framing layer.
  std::uint8_t framingFlagsAndLength[2];
  std::uint8_t framingVector[4];
  char sourceName[64];  // UTF-8, zero-terminated
  std::uint8_t priority;
  std::uint8_t syncAddress[2];
  std::uint8_t sequence;
  std::uint8_t options;
  std::uint8_t universe[2];
  // DMP layer.
  std::uint8_t dmpFlagsAndLength[2];
  std::uint8_t dmpVector;
  std::uint8_t addressAndDataType;
  std::uint8_t firstPropertyAddress[2];
  std::uint8_t addressIncrement[2];
  std::uint8_t propertyValueCount[2];
  std::uint8_t startCode;
  std::uint8_t slots[kChannelCount];
};
static_assert(sizeof(E131DataPacket) == 638);
static_assert(offsetof(E131DataPacket, framingFlagsAndLength) == 38);
static_assert(offsetof(E131DataPacket, framingVector) == 40);
static_assert(offsetof(E131DataPacket, sourceName) == 44);
static_assert(offsetof(E131DataPacket, priority) == 108);
static_assert(offsetof(E131DataPacket, syncAddress) == 109);
static_assert(offsetof(E131DataPacket, sequence) == 111);
static_assert(offsetof(E131DataPacket, options) == 112);
static_assert(offsetof(E131DataPacket, universe) == 113);
static_assert(offsetof(E131DataPacket, dmpFlagsAndLength) == 115);
static_assert(offsetof(E131DataPacket, dmpVector) == 117);
static_assert(offsetof(E131DataPacket, addressAndDataType) == 118);
static_assert(offsetof(E131DataPacket, firstPropertyAddress) == 119);
static_assert(offsetof(E131DataPacket, addressIncrement) == 121);
static_assert(offsetof(E131DataPacket, propertyValueCount) == 123);
static_assert(offsetof(E131DataPacket, startCode) == 125);
static_assert(offsetof(E131DataPacket, slots) == 126);

struct E131DiscoveryPacket {
  E131RootLayer root;
  // Framing layer.
  std::uint8_t framingFlagsAndLength[2];
  std::uint8_t framingVector[4];
  char sourceName[64];
  std::uint8_t reserved[4];
  // Universe discovery layer.
  std::uint8_t listFlagsAndLength[2];
  std::uint8_t listVector[4];
  std::uint8_t page;
  std::uint8_t lastPage;
  std::uint8_t universes[kDiscoveryPageUniverses][2];  // ascending; only the first count are sent
};
static_assert(offsetof(E131DiscoveryPacket, framingFlagsAndLength) == 38);
static_assert(offsetof(E131DiscoveryPacket, sourceName) == 44);
static_assert(offsetof(E131DiscoveryPacket, reserved) == 108);
static_assert(offsetof(E131DiscoveryPacket, listFlagsAndLength) == 112);
static_assert(offsetof(E131DiscoveryPacket, listVector) == 114);
static_assert(offsetof(E131DiscoveryPacket, page) == 118);
static_assert(offsetof(E131DiscoveryPacket, universes) == 120);
static_assert(sizeof(E131DiscoveryPacket) == 120 + 2 * kDiscoveryPageUniverses);

// Data packets that name a synchronization address are held by receivers that know it until a
// synchronization packet of that address arrives.
struct E131SyncPacket {
  E131RootLayer root;
  // Framing layer; there is no other.
  std::uint8_t framingFlagsAndLength[2];
  std::uint8_t framingVector[4];
  std::uint8_t sequence;  // a sequence of its own, apart from the data packets'
  std::uint8_t syncAddress[2];
  std::uint8_t reserved[2];
};
static_assert(sizeof(E131SyncPacket) == 49);
static_assert(offsetof(E131SyncPacket, framingFlagsAndLength) == 38);
static_assert(offsetof(E131SyncPacket, framingVector) == 40);
static_assert(offsetof(E131SyncPacket, sequence) == 44);
static_assert(offsetof(E131SyncPacket, syncAddress) == 45);
static_assert(offsetof(E131SyncPacket, reserved) == 47);

// The options bit that ends a stream: a receiver drops the source at once.
inline constexpr std::uint8_t kStreamTerminated = 0x40;

// Who sends: the same in every packet of the source.
struct SacnSource {
  Cid cid{};
  std::string_view name;  // UTF-8, cut to 63 bytes between two characters
};

// syncAddress is the universe whose synchronization packets release this one; 0 for none, which
// receivers output at once.
void encodeE131Data(E131DataPacket& packet, const SacnSource& source, std::uint32_t universe,
                    int priority, std::uint8_t sequence, std::uint8_t options,
                    const Universe& slots, std::uint32_t syncAddress = 0) noexcept;

void encodeE131Sync(E131SyncPacket& packet, const Cid& cid, std::uint8_t sequence,
                    std::uint32_t syncAddress) noexcept;

// Fills packet with page `page` of the pages 0 to lastPage, listing the universes of that page,
// at most kDiscoveryPageUniverses of them, ascending; answers the number of bytes to send.
std::size_t encodeE131Discovery(E131DiscoveryPacket& packet, const SacnSource& source,
                                std::uint8_t page, std::uint8_t lastPage,
                                std::span<const std::uint16_t> universes) noexcept;

std::span<const std::uint8_t> bytesOf(const E131DataPacket& packet) noexcept;
std::span<const std::uint8_t> bytesOf(const E131SyncPacket& packet) noexcept;

// The multicast group of a universe: 239.255.hi.lo, as a host-order IPv4 address.
std::uint32_t sacnMulticastGroup(std::uint32_t universe) noexcept;
