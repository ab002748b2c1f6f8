#include "tools/dmxout/sacn/sacn_sender.h"

#include <algorithm>

namespace {

// How often a source lists its universes.
constexpr std::chrono::seconds kDiscoveryInterval{10};
// How many packets announce the end of the stream.
constexpr int kTerminationPackets = 3;

Ipv4Endpoint dataTarget(const SacnSender::Setup& setup, std::uint32_t universe) {
  return {setup.unicast.value_or(sacnMulticastGroup(universe)), kSacnPort};
}

std::uint32_t firstUniverse(const SacnSender::Setup& setup) {
  return setup.streams.empty() ? kMinSacnUniverse : setup.streams.front().universe;
}

// Discovery goes where the data goes: to the discovery group, or to the one receiver.
Ipv4Endpoint discoveryEndpoint(const SacnSender::Setup& setup) {
  return {setup.unicast.value_or(sacnMulticastGroup(kSacnDiscoveryUniverse)), kSacnPort};
}

// The lines' words for where the packets go; empty for the receiver's address.
std::string whereText(const SacnSender::Setup& setup) {
  if (setup.unicast) return {};
  if (setup.streams.size() > 1) return "each universe's group (multicast)";
  return formatIpv4(sacnMulticastGroup(firstUniverse(setup))) + " (multicast)";
}

}  // namespace

SacnSender::SacnSender(std::unique_ptr<DatagramSocket> socket, const Setup& setup, Clock& clock)
    : UdpDestination(std::move(socket), dataTarget(setup, firstUniverse(setup)), setup.socket,
                     "sACN", whereText(setup)),
      sourceName(setup.source.name),
      source{setup.source.cid, sourceName},
      clock(clock),
      discoveryTarget(discoveryEndpoint(setup)) {
  outgoing.reserve(setup.streams.size());
  for (const Stream& stream : setup.streams) {
    outgoing.push_back({stream.universe, dataTarget(setup, stream.universe),
                        stream.sequence ? stream.sequence : std::make_shared<SacnSequence>(0)});
  }
  listed.reserve(outgoing.size());
}

// Every stream, the first and one after an outage, starts by saying which universes it carries.
bool SacnSender::connect() {
  nextDiscovery = {};
  return UdpDestination::connect();
}

SacnSender::Outgoing* SacnSender::find(std::uint32_t universe) noexcept {
  const auto found =
      std::find_if(outgoing.begin(), outgoing.end(),
                   [universe](const Outgoing& out) { return out.universe == universe; });
  return found == outgoing.end() ? nullptr : &*found;
}

bool SacnSender::send(std::uint32_t universe, int priority, const Universe& slots) {
  Outgoing* out = find(universe);
  if (out == nullptr) return false;
  encodeE131Data(out->packet, source, universe, priority, out->sequence->take(), 0, slots);
  lastPriority = priority;
  if (!sendBytes(bytesOf(out->packet), out->target)) return false;
  out->sent = true;
  return true;
}

bool SacnSender::endFrame() {
  const Clock::TimePoint now = clock.now();
  if (now < nextDiscovery) return true;
  nextDiscovery = now + kDiscoveryInterval;
  return sendDiscovery();
}

// The universes sent since the way was opened, in pages of up to kDiscoveryPageUniverses.
bool SacnSender::sendDiscovery() {
  listed.clear();
  for (const Outgoing& out : outgoing) {
    if (out.sent) listed.push_back(static_cast<std::uint16_t>(out.universe));
  }
  if (listed.empty()) return true;
  const std::size_t pages = (listed.size() + kDiscoveryPageUniverses - 1) / kDiscoveryPageUniverses;
  for (std::size_t page = 0; page < pages; ++page) {
    const std::span<const std::uint16_t> universes =
        std::span(listed).subspan(page * kDiscoveryPageUniverses);
    const std::size_t bytes =
        encodeE131Discovery(discovery, source, static_cast<std::uint8_t>(page),
                            static_cast<std::uint8_t>(pages - 1), universes);
    if (!sendBytes({reinterpret_cast<const std::uint8_t*>(&discovery), bytes}, discoveryTarget)) {
      return false;
    }
  }
  return true;
}

// The goodbye of each universe is its last frame again, marked as the end of the stream.
void SacnSender::disconnect() {
  for (int round = 0; isOpen() && round < kTerminationPackets; ++round) {
    for (Outgoing& out : outgoing) {
      if (!out.sent) continue;
      out.packet.options = kStreamTerminated;
      out.packet.sequence = out.sequence->take();
      if (!sendBytes(bytesOf(out.packet), out.target)) break;
    }
  }
  for (Outgoing& out : outgoing) out.sent = false;
  UdpDestination::disconnect();
}

std::string SacnSender::goodbyeText() const {
  const bool any =
      std::any_of(outgoing.begin(), outgoing.end(), [](const Outgoing& out) { return out.sent; });
  return isOpen() && any ? "the end-of-stream packets" : "";
}

std::string SacnSender::startedLine(std::span<const std::uint32_t> universes, bool again,
                                    int rate) const {
  return (again ? "sending again " : "sending ") + destinationText() + ": " +
         namedNumbers(universes, "universe", "universes") + " at priority " +
         std::to_string(lastPriority) + rateText(rate);
}
