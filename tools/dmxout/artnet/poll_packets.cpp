/*
 * Builds the two discovery packets dmxout sends, ArtPoll and its own ArtPollReply, directly in
 * their wire layout. Each encoder zeroes the caller's packet first and then fills in the fields it
 * has a value for, so a packet can be reused and the rest goes out as 0. The bytesOf overloads
 * view a packet as bytes without copying it. No state is kept and no error is reported: names and
 * port lists that do not fit are cut.
 */
#include "tools/dmxout/artnet/poll_packets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/dmxout/artnet/artnet_packet.h"
#include "tools/dmxout/net/wire_bytes.h"

namespace {

// The OEM code Art-Net sets aside for products that have none of their own.
constexpr unsigned kOemUnknown = 0x00FF;
// The lowest diagnostics priority: dmxout asks for no diagnostics.
constexpr std::uint8_t kDiagPriorityLow = 0x10;
// The node report's status code "power on tests passed", and where its count wraps.
constexpr unsigned kReportPowerOk = 0x0001;
constexpr unsigned kReportCountWrap = 10000;

void putIpv4(std::uint8_t (&field)[4], Ipv4Address address) noexcept {
  putBigEndian32(field, address);
}

template <std::size_t N>
void putText(char (&field)[N], std::string_view text) noexcept {
  // At most N - 1 bytes go over a zeroed field, so the text stays zero-terminated whatever its
  // length.
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

void encodeArtPoll(ArtPollPacket& packet) noexcept {
  std::memset(&packet, 0, sizeof packet);
  putArtNetHead(packet.id, packet.opCode, kOpPoll);
  putBigEndian16(packet.version, kArtNetProtocolVersion);
  packet.flags = kPollFlagReplyOnChange;
  packet.diagPriority = kDiagPriorityLow;
  putBigEndian16(packet.oem, kOemUnknown);
}

void encodeControllerReply(ArtPollReplyPacket& packet, const ControllerIdentity& identity,
                           std::span<const std::uint16_t> portAddresses, std::uint8_t bindIndex,
                           unsigned replies) noexcept {
  std::memset(&packet, 0, sizeof packet);
  putArtNetHead(packet.id, packet.opCode, kOpPollReply);
  putIpv4(packet.ip, identity.address);
  putLittleEndian16(packet.port, kArtNetPort);
  putBigEndian16(packet.versInfo, identity.firmwareVersion);
  // Addresses beyond the fourth are dropped, so a longer list needs further replies, each with its
  // own bindIndex.
  const std::size_t ports = std::min(portAddresses.size(), kMaxReplyPorts);
  if (ports > 0) {
    // The first address gives net and sub-net for all ports: 0x1234 yields netSwitch 0x12 and
    // subSwitch 0x3, and its last digit, 4, goes into swIn. An empty list leaves both 0.
    packet.netSwitch = static_cast<std::uint8_t>((portAddresses[0] >> 8) & 0x7F);
    packet.subSwitch = static_cast<std::uint8_t>((portAddresses[0] >> 4) & 0x0F);
  }
  putBigEndian16(packet.oem, kOemUnknown);
  putText(packet.shortName, "dmxout");
  putText(packet.longName, identity.longName);
  // The buffer has the field's own size, so snprintf keeps the text within it and terminated. The
  // wrap holds the count to four digits: 10000 shows as [0000].
  char report[sizeof packet.nodeReport] = {};
  (void)std::snprintf(report, sizeof report, "#%04x [%04u] dmxout sends %zu Port-Address%s",
                      kReportPowerOk, replies % kReportCountWrap, ports, ports == 1 ? "" : "es");
  std::memcpy(packet.nodeReport, report, sizeof report);
  putBigEndian16(packet.numPorts, static_cast<unsigned>(ports));
  for (std::size_t i = 0; i < ports; ++i) {
    packet.portTypes[i] = kPortInputs;  // DMX512 onto the network
    packet.goodInput[i] = kPortPassesData;
    packet.swIn[i] = static_cast<std::uint8_t>(portAddresses[i] & 0x0F);
  }
  packet.style = kStyleController;
  putIpv4(packet.bindIp, identity.address);
  packet.bindIndex = bindIndex;
  packet.status2 = kStatus2PortAddress15Bit;
  putBigEndian16(packet.refreshRate, identity.refreshRate);
}

// The span points into packet, so it must not outlive it.
std::span<const std::uint8_t> bytesOf(const ArtPollPacket& packet) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(&packet), sizeof packet};
}

std::span<const std::uint8_t> bytesOf(const ArtPollReplyPacket& packet) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(&packet), sizeof packet};
}
