/*
 * Sends each universe to one destination as ArtDmx, numbering the packets of each Port-Address
 * separately. A send looks up the sequence, advances it, encodes into the one packet member and
 * passes its bytes to sendBytes. Because packet and sequences are reused without a lock, calls
 * must not overlap.
 */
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
  // Held by reference, so the step is stored before sending: a failed send uses up its number too.
  std::uint8_t& sequence = sequenceOf(universe);
  sequence = nextArtNetSequence(sequence);
  encodeArtDmx(packet, universe, sequence, slots);
  return sendBytes(bytesOf(packet));
}

// A Port-Address not seen before starts at 0, so its first packet carries 1. The reference holds
// only until the next call, whose push_back may move the elements.
std::uint8_t& ArtNetSender::sequenceOf(std::uint32_t portAddress) {
  for (PortSequence& known : sequences) {
    if (known.portAddress == portAddress) return known.sequence;
  }
  sequences.push_back({portAddress, 0});
  return sequences.back().sequence;
}

std::string ArtNetSender::startedLine(std::span<const std::uint32_t> universes, bool again,
                                      int rate) const {
  const std::string addresses = universes.size() == 1
                                    ? describePortAddress(universes.front())
                                    : namedNumbers(universes, "Port-Address", "Port-Addresses");
  return (again ? "sending again " : "sending ") + destinationText() + ": " + addresses +
         rateText(rate);
}

std::string describePortAddress(std::uint32_t portAddress) {
  // For 289 (0x121) this gives net 1, sub-net 2, universe 1.
  return "Port-Address " + std::to_string(portAddress) + " (net " +
         std::to_string((portAddress >> 8) & 0x7F) + ", sub-net " +
         std::to_string((portAddress >> 4) & 0x0F) + ", universe " +
         std::to_string(portAddress & 0x0F) + ")";
}
