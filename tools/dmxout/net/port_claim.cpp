/*
 * Claims a UDP port for a protocol, falling back step by step, and words a status line for the
 * user about what was obtained. The plain bind on every address is tried first, and success ends
 * the work with an empty line. Otherwise the sender moves to a port the system picks, and only an
 * address-in-use error leads to listeners beside the holder. The text helpers then turn the bind
 * errors and the sockets' actual local endpoints into that line.
 */
#include "tools/dmxout/net/port_claim.h"

namespace {

constexpr Ipv4Address kAnyAddress = 0;

std::string portText(std::uint16_t port) { return "UDP port " + std::to_string(port); }

std::string sendingText(const UdpPort& sender) {
  const auto local = sender.local();
  return local ? "sending from port " + std::to_string(local->port) : "sending from no port";
}

// The port is held by another program: bound beside it on each broadcast address.
void listenBeside(PortClaim& claim, std::uint16_t port, std::span<const Ipv4Address> broadcasts,
                  int& refusal) {
  // One refused address does not stop the others: with two broadcasts of which one binds,
  // hearsPort becomes true and the refusal goes unreported. With no broadcasts, refusal stays 0,
  // which notHeardText takes as having no address to try.
  for (const Ipv4Address broadcast : broadcasts) {
    auto listener = std::make_unique<UdpPort>();
    const int error = listener->bind({broadcast, port}, PortSharing::besideHolder);
    if (error == 0) {
      claim.listeners.push_back(std::move(listener));
    } else {
      refusal = error;
    }
  }
  claim.hearsPort = !claim.listeners.empty();
}

std::string heldText(std::uint16_t port, int taken) {
  return portText(port) + " is held by another program (" + describeNetworkError(taken) + ")";
}

// Why nothing sent to the port is heard: taken is the bind of the port on every address,
// refusal the last bind beside its holder.
std::string notHeardText(std::uint16_t port, int taken, int refusal, const std::string& traffic) {
  // Any error but address-in-use means listenBeside never ran, so refusal says nothing here and
  // only taken is reported.
  if (taken != addressInUse()) {
    return "cannot bind " + portText(port) + " (" + describeNetworkError(taken) + ")";
  }
  const std::string held = heldText(port, taken);
  if (refusal == cannotShareBeside()) {
    return held + ", and this system cannot share it without taking that program's packets";
  }
  if (refusal != 0)
    return held + ", which does not share it (" + describeNetworkError(refusal) + ")";
  return held + ", and there is no broadcast address to hear " + traffic + " on";
}

std::string listenersText(const PortClaim& claim) {
  std::string text;
  for (const auto& listener : claim.listeners) {
    const auto local = listener->local();
    if (!local) continue;
    text +=
        (text.empty() ? "" : ", ") + formatIpv4(local->address) + ":" + std::to_string(local->port);
  }
  return text;
}

}  // namespace

// The pointers are borrowed and hold only while the claim keeps its sockets. Listeners need no
// open check, since listenBeside stores one only after its bind succeeded.
std::vector<UdpPort*> PortClaim::ports() const {
  std::vector<UdpPort*> open;
  if (sender->isOpen()) open.push_back(sender.get());
  for (const auto& listener : listeners) open.push_back(listener.get());
  return open;
}

PortClaim claimPort(std::uint16_t port, std::span<const Ipv4Address> broadcasts,
                    std::string_view protocol) {
  PortClaim claim;
  const int taken = claim.sender->bind({kAnyAddress, port}, PortSharing::first);
  if (taken == 0) {
    claim.hearsPort = true;
    return claim;
  }
  // Port 0 lets the system choose. This must precede the text below, because sendingText asks the
  // socket for the port it really got.
  const int senderError = claim.sender->bind({kAnyAddress, 0}, PortSharing::first);
  int refusal = 0;
  if (taken == addressInUse()) listenBeside(claim, port, broadcasts, refusal);
  const std::string traffic(protocol);
  if (claim.hearsPort) {
    claim.line = heldText(port, taken) + ": hearing " + traffic + " on " + listenersText(claim) +
                 " beside it, so that it keeps its own packets, and " + sendingText(*claim.sender);
  } else {
    claim.line = notHeardText(port, taken, refusal, traffic) + ": " + traffic +
                 " sent to the port is not heard; " + sendingText(*claim.sender);
  }
  // Independent of hearing: listeners may work while the sender stayed closed, and the line then
  // also says "sending from no port".
  if (senderError != 0) {
    claim.line += " (cannot open a socket to send from: " + describeNetworkError(senderError) + ")";
  }
  return claim;
}
