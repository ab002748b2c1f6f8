/*
 * Fills caller-owned packet structs with their fields in wire byte order and exposes them as byte
 * spans, so a send takes the bytes straight from the struct.
 */
#include "tools/dmxout/artnet/artnet_packet.h"

#include <cstring>

#include "tools/dmxout/net/wire_bytes.h"

void putArtNetHead(char (&id)[8], std::uint8_t (&opCode)[2], std::uint16_t code) noexcept {
  std::memcpy(id, kArtNetId, sizeof id);
  putLittleEndian16(opCode, code);
}

// Writes every field of the packet, so one packet can be reused for any universe.
void encodeArtDmx(ArtDmxPacket& packet, std::uint32_t portAddress, std::uint8_t sequence,
                  const Universe& slots) noexcept {
  putArtNetHead(packet.id, packet.opCode, kOpDmx);
  putBigEndian16(packet.version, kArtNetProtocolVersion);
  packet.sequence = sequence;
  packet.physical = 0;
  // Port-Address 289 (0x121) gives subUni 0x21 and net 1; bits above the fifteenth are masked
  // away.
  packet.subUni = static_cast<std::uint8_t>(portAddress & 0xFF);
  packet.net = static_cast<std::uint8_t>((portAddress >> 8) & 0x7F);
  putBigEndian16(packet.length, kChannelCount);
  std::memcpy(packet.data, slots.data(), kChannelCount);
}

// A counter that starts at 0 gives 1 first, and 255 is followed by 1.
std::uint8_t nextArtNetSequence(std::uint8_t sequence) noexcept {
  return sequence == 0xFF ? 1 : static_cast<std::uint8_t>(sequence + 1);
}

void encodeArtSync(ArtSyncPacket& packet) noexcept {
  putArtNetHead(packet.id, packet.opCode, kOpSync);
  putBigEndian16(packet.version, kArtNetProtocolVersion);
  packet.aux1 = 0;
  packet.aux2 = 0;
}

// The span points into packet: it must not outlive it, and a later encode changes what it shows.
std::span<const std::uint8_t> bytesOf(const ArtDmxPacket& packet) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(&packet), sizeof packet};
}

std::span<const std::uint8_t> bytesOf(const ArtSyncPacket& packet) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(&packet), sizeof packet};
}
