#include "tools/dmxout/artnet/artnet_sender.h"

namespace {

SocketSettings artNetSettings() {
  SocketSettings settings;
  // Nodes are often reached by a broadcast address of their network.
  settings.broadcast = true;
  return settings;
}

}  // namespace

ArtNetSender::ArtNetSender(std::unique_ptr<DatagramSocket> socket, Ipv4Address node)
    : UdpDestination(std::move(socket), {node, kArtNetPort}, artNetSettings(), "Art-Net") {}

bool ArtNetSender::send(std::uint32_t universe, int /*priority*/, const Universe& slots) {
  sequence = nextArtNetSequence(sequence);
  encodeArtDmx(packet, universe, sequence, slots);
  return sendBytes(bytesOf(packet));
}

std::string ArtNetSender::startedLine(std::uint32_t universe, bool again, int rate) const {
  return (again ? "sending again " : "sending ") + destinationText() + ": " +
         describePortAddress(universe) + rateText(rate);
}

std::string describePortAddress(std::uint32_t portAddress) {
  return "Port-Address " + std::to_string(portAddress) + " (net " +
         std::to_string((portAddress >> 8) & 0x7F) + ", sub-net " +
         std::to_string((portAddress >> 4) & 0x0F) + ", universe " +
         std::to_string(portAddress & 0x0F) + ")";
}
