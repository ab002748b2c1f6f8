#include "tools/dmxout/sacn/sacn_sender.h"

namespace {

// How often a source lists its universes.
constexpr std::chrono::seconds kDiscoveryInterval{10};
// How many packets announce the end of the stream.
constexpr int kTerminationPackets = 3;

Ipv4Endpoint dataTarget(const SacnSender::Setup& setup) {
  return {setup.unicast.value_or(sacnMulticastGroup(setup.universe)), kSacnPort};
}

// Discovery goes where the data goes: to the discovery group, or to the one receiver.
Ipv4Endpoint discoveryEndpoint(const SacnSender::Setup& setup) {
  return {setup.unicast.value_or(sacnMulticastGroup(kSacnDiscoveryUniverse)), kSacnPort};
}

}  // namespace

SacnSender::SacnSender(std::unique_ptr<DatagramSocket> socket, const Setup& setup, Clock& clock)
    : UdpDestination(std::move(socket), dataTarget(setup), setup.socket, "sACN",
                     setup.unicast ? "" : " (multicast)"),
      sourceName(setup.source.name),
      source{setup.source.cid, sourceName},
      clock(clock),
      discoveryTarget(discoveryEndpoint(setup)),
      sequence(setup.sequence ? setup.sequence : std::make_shared<SacnSequence>(0)) {}

// Every stream, the first and one after an outage, starts by saying which universe it carries.
bool SacnSender::connect() {
  nextDiscovery = {};
  return UdpDestination::connect();
}

bool SacnSender::send(std::uint32_t universe, int priority, const Universe& slots) {
  encodeE131Data(packet, source, universe, priority, sequence->take(), 0, slots);
  if (!sendBytes(bytesOf(packet))) return false;
  sentData = true;
  return sendDiscoveryWhenDue(universe);
}

bool SacnSender::sendDiscoveryWhenDue(std::uint32_t universe) {
  const Clock::TimePoint now = clock.now();
  if (now < nextDiscovery) return true;
  nextDiscovery = now + kDiscoveryInterval;
  const std::uint16_t universes[] = {static_cast<std::uint16_t>(universe)};
  const std::size_t bytes = encodeE131Discovery(discovery, source, universes);
  return sendBytes({reinterpret_cast<const std::uint8_t*>(&discovery), bytes}, discoveryTarget);
}

// The goodbye is the last frame again, marked as the end of the stream.
void SacnSender::disconnect() {
  if (isOpen() && sentData) {
    packet.options = kStreamTerminated;
    for (int i = 0; i < kTerminationPackets; ++i) {
      packet.sequence = sequence->take();
      if (!sendBytes(bytesOf(packet))) break;
    }
  }
  sentData = false;
  UdpDestination::disconnect();
}

std::string SacnSender::startedLine(std::uint32_t universe, bool again, int rate) const {
  return (again ? "sending again " : "sending ") + destinationText() + ": universe " +
         std::to_string(universe) + " at priority " + std::to_string(packet.priority) +
         rateText(rate);
}
