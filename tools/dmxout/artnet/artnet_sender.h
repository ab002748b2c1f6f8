#pragma once

#include <vector>

#include "tools/dmxout/artnet/artnet_packet.h"
#include "tools/dmxout/net/udp_destination.h"

// Sends universes as ArtDmx to one node, or to a broadcast address, on port 6454. The universe
// number of send is the Port-Address.
class ArtNetSender final : public UdpDestination {
 public:
  ArtNetSender(std::unique_ptr<DatagramSocket> socket, Ipv4Address node);

  bool send(std::uint32_t universe, int priority, const Universe& slots) override;
  [[nodiscard]] std::string startedLine(std::span<const std::uint32_t> universes, bool again,
                                        int rate) const override;

 private:
  // Each Port-Address numbers its packets on its own: a node puts the packets of each of its
  // ports in order by their sequence, which would step by 16 if 16 universes shared one.
  struct PortSequence {
    std::uint32_t portAddress;
    std::uint8_t sequence;
  };
  std::uint8_t& sequenceOf(std::uint32_t portAddress);

  ArtDmxPacket packet{};
  std::vector<PortSequence> sequences;
};

// "Port-Address 17 (net 0, sub-net 1, universe 1)".
std::string describePortAddress(std::uint32_t portAddress);
