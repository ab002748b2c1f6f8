#pragma once

#include "tools/dmxout/artnet/artnet_packet.h"
#include "tools/dmxout/net/udp_destination.h"

// Sends the universe as ArtDmx to one node, or to a broadcast address, on port 6454. The
// universe number of send is the Port-Address.
class ArtNetSender final : public UdpDestination {
 public:
  ArtNetSender(std::unique_ptr<DatagramSocket> socket, Ipv4Address node);

  bool send(std::uint32_t universe, int priority, const Universe& slots) override;
  [[nodiscard]] std::string startedLine(std::uint32_t universe, bool again,
                                        int rate) const override;

 private:
  ArtDmxPacket packet{};
  std::uint8_t sequence = 0;
};

// "Port-Address 17 (net 0, sub-net 1, universe 1)".
std::string describePortAddress(std::uint32_t portAddress);
