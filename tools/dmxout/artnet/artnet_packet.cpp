#include "tools/dmxout/artnet/artnet_packet.h"

#include <cstring>

#include "tools/dmxout/net/wire_bytes.h"

namespace {

constexpr char kArtNetId[8] = "Art-Net";
constexpr unsigned kOpDmx = 0x5000;
constexpr unsigned kProtocolVersion = 14;

}  // namespace

void encodeArtDmx(ArtDmxPacket& packet, std::uint32_t portAddress, std::uint8_t sequence,
                  const Universe& slots) noexcept {
  std::memcpy(packet.id, kArtNetId, sizeof packet.id);
  putLittleEndian16(packet.opCode, kOpDmx);
  putBigEndian16(packet.version, kProtocolVersion);
  packet.sequence = sequence;
  packet.physical = 0;
  packet.subUni = static_cast<std::uint8_t>(portAddress & 0xFF);
  packet.net = static_cast<std::uint8_t>((portAddress >> 8) & 0x7F);
  putBigEndian16(packet.length, kChannelCount);
  std::memcpy(packet.data, slots.data(), kChannelCount);
}

std::uint8_t nextArtNetSequence(std::uint8_t sequence) noexcept {
  return sequence == 0xFF ? 1 : static_cast<std::uint8_t>(sequence + 1);
}

std::span<const std::uint8_t> bytesOf(const ArtDmxPacket& packet) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(&packet), sizeof packet};
}
