/*
 * Lays out the data, synchronization and discovery packets of sACN in memory the caller owns. Each
 * encoder first fills the shared root layer, then its own layers, with every length counted from
 * the same total packet size. An encoder writes each field that will be sent, so a packet object
 * can be filled again and again without being cleared. Sending, sequence counting and splitting
 * the universes into pages are left to the caller, which gets the bytes to send as a view or as a
 * length.
 */
#include "tools/dmxout/sacn/e131_packet.h"

#include <algorithm>
#include <cstring>

#include "tools/dmxout/net/wire_bytes.h"

namespace {

constexpr unsigned kPreambleSize = 0x0010;
constexpr std::uint8_t kPacketId[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
constexpr std::uint32_t kVectorRootData = 0x00000004;
constexpr std::uint32_t kVectorRootExtended = 0x00000008;
constexpr std::uint32_t kVectorFramingData = 0x00000002;
// The same value as the data packet's framing vector; the root vector is what tells the two kinds
// apart.
constexpr std::uint32_t kVectorFramingDiscovery = 0x00000002;
constexpr std::uint32_t kVectorFramingSync = 0x00000001;
constexpr std::uint32_t kVectorDiscoveryList = 0x00000001;
constexpr std::uint8_t kVectorDmpSetProperty = 0x02;
constexpr std::uint8_t kAddressAndDataType = 0xA1;
// The high four bits of every flags-and-length field; the length is the rest of the packet
// from the field's own first byte.
constexpr unsigned kFlags = 0x7000;

// The length must stay below 0x1000 or it would run into the flags. The largest here is a full
// discovery page's root layer, 1144 - 16 = 1128 bytes; a data packet's 638 - 16 = 622 gives
// 0x726E.
void putFlagsAndLength(std::uint8_t (&field)[2], std::size_t length) noexcept {
  putBigEndian16(field, kFlags | static_cast<unsigned>(length));
}

// packetBytes is the size of the whole packet as sent, preamble included; the 16 bytes ahead of
// the length field are taken off here.
void encodeRoot(E131RootLayer& root, std::uint32_t vector, const Cid& cid,
                std::size_t packetBytes) noexcept {
  putBigEndian16(root.preambleSize, kPreambleSize);
  putBigEndian16(root.postambleSize, 0);
  std::memcpy(root.packetId, kPacketId, sizeof root.packetId);
  putFlagsAndLength(root.flagsAndLength, packetBytes - offsetof(E131RootLayer, flagsAndLength));
  putBigEndian32(root.vector, vector);
  std::memcpy(root.cid, cid.data(), cid.size());
}

// The name, cut to leave room for the terminator. A cut never splits a UTF-8 character: it moves
// back over continuation bytes (10xxxxxx), so the part left out starts with a whole character.
void putSourceName(char (&field)[64], std::string_view name) noexcept {
  std::size_t length = std::min(name.size(), sizeof field - 1);
  // name[length] is the first byte left out. If a two-byte character fills bytes 62 and 63 of a
  // longer name, length goes from 63 to 62 and the whole character is dropped.
  if (length < name.size()) {
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0U) == 0x80U) --length;
  }
  // Clearing the whole field supplies the terminator and removes what a longer name left from an
  // earlier call.
  std::memset(field, 0, sizeof field);
  std::memcpy(field, name.data(), length);
}

}  // namespace

void encodeE131Data(E131DataPacket& packet, const SacnSource& source, std::uint32_t universe,
                    int priority, std::uint8_t sequence, std::uint8_t options,
                    const Universe& slots, std::uint32_t syncAddress) noexcept {
  // A data packet is always sent at full size, so its lengths never vary.
  constexpr std::size_t kBytes = sizeof(E131DataPacket);
  encodeRoot(packet.root, kVectorRootData, source.cid, kBytes);
  putFlagsAndLength(packet.framingFlagsAndLength,
                    kBytes - offsetof(E131DataPacket, framingFlagsAndLength));
  putBigEndian32(packet.framingVector, kVectorFramingData);
  putSourceName(packet.sourceName, source.name);
  // The range 0 to kMaxPriority fits the single byte; a value beyond 255 would wrap here.
  packet.priority = static_cast<std::uint8_t>(priority);
  putBigEndian16(packet.syncAddress, syncAddress);
  packet.sequence = sequence;
  packet.options = options;
  putBigEndian16(packet.universe, universe);
  putFlagsAndLength(packet.dmpFlagsAndLength, kBytes - offsetof(E131DataPacket, dmpFlagsAndLength));
  packet.dmpVector = kVectorDmpSetProperty;
  packet.addressAndDataType = kAddressAndDataType;
  // Property 0 is the start code and the slots follow from 1, which is why the count below is one
  // more than the channels.
  putBigEndian16(packet.firstPropertyAddress, 0);
  putBigEndian16(packet.addressIncrement, 1);
  putBigEndian16(packet.propertyValueCount, kChannelCount + 1);  // the start code and the slots
  packet.startCode = 0;
  std::memcpy(packet.slots, slots.data(), kChannelCount);
}

// A synchronization packet carries no source name or levels; receivers match it to held data
// packets by syncAddress.
void encodeE131Sync(E131SyncPacket& packet, const Cid& cid, std::uint8_t sequence,
                    std::uint32_t syncAddress) noexcept {
  constexpr std::size_t kBytes = sizeof(E131SyncPacket);
  encodeRoot(packet.root, kVectorRootExtended, cid, kBytes);
  putFlagsAndLength(packet.framingFlagsAndLength,
                    kBytes - offsetof(E131SyncPacket, framingFlagsAndLength));
  putBigEndian32(packet.framingVector, kVectorFramingSync);
  packet.sequence = sequence;
  putBigEndian16(packet.syncAddress, syncAddress);
  putBigEndian16(packet.reserved, 0);
}

std::size_t encodeE131Discovery(E131DiscoveryPacket& packet, const SacnSource& source,
                                std::uint8_t page, std::uint8_t lastPage,
                                std::span<const std::uint16_t> universes) noexcept {
  // The caller may pass all the universes still to be listed, and only this page's share is taken:
  // of 600, page 0 takes 512 and page 1 the remaining 88.
  const std::size_t count = std::min(universes.size(), kDiscoveryPageUniverses);
  // Only the used entries count towards the size: 88 universes give 120 + 176 = 296 bytes. All
  // three lengths below come from it, so they agree with what is sent.
  const std::size_t bytes = offsetof(E131DiscoveryPacket, universes) + 2 * count;
  encodeRoot(packet.root, kVectorRootExtended, source.cid, bytes);
  putFlagsAndLength(packet.framingFlagsAndLength,
                    bytes - offsetof(E131DiscoveryPacket, framingFlagsAndLength));
  putBigEndian32(packet.framingVector, kVectorFramingDiscovery);
  putSourceName(packet.sourceName, source.name);
  std::memset(packet.reserved, 0, sizeof packet.reserved);
  putFlagsAndLength(packet.listFlagsAndLength,
                    bytes - offsetof(E131DiscoveryPacket, listFlagsAndLength));
  putBigEndian32(packet.listVector, kVectorDiscoveryList);
  packet.page = page;
  packet.lastPage = lastPage;
  // Entries past count keep whatever they held before; they lie beyond the returned length.
  for (std::size_t i = 0; i < count; ++i) putBigEndian16(packet.universes[i], universes[i]);
  return bytes;
}

// A view, not a copy: the packet must outlive it, and later changes to the packet show through.
// The structs consist of byte-sized members without padding, so their memory is the wire format.
std::span<const std::uint8_t> bytesOf(const E131DataPacket& packet) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(&packet), sizeof packet};
}

std::span<const std::uint8_t> bytesOf(const E131SyncPacket& packet) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(&packet), sizeof packet};
}

std::uint32_t sacnMulticastGroup(std::uint32_t universe) noexcept {
  return (239U << 24) | (255U << 16) | (universe & 0xFFFF);
}
