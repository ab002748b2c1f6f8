/*
 * Keeps a datagram socket's open state and last error together, so that the status lines can
 * explain a failure after the socket is closed. Connecting opens the socket and checks the route;
 * a failed send closes it, and sends are then refused until connect succeeds again.
 */
#include "tools/dmxout/net/udp_destination.h"

UdpDestination::UdpDestination(std::unique_ptr<DatagramSocket> socket, Ipv4Endpoint target,
                               SocketSettings settings, std::string protocol, std::string where)
    : socket(std::move(socket)),
      target(target),
      settings(settings),
      protocol(std::move(protocol)),
      where(where.empty() ? formatIpv4(target.address) : std::move(where)) {}

bool UdpDestination::connect() {
  lastError = socket->open(settings);
  if (lastError == 0) lastError = socket->checkRoute(target);
  open = lastError == 0;
  // The socket may have opened and only the route check failed, so it is closed here too.
  if (!open) socket->close();
  return open;
}

void UdpDestination::disconnect() { closeSocket(); }

void UdpDestination::closeSocket() {
  socket->close();
  open = false;
}

bool UdpDestination::sendBytes(std::span<const std::uint8_t> bytes, const Ipv4Endpoint& to) {
  // Leaves lastError alone, so the status lines still give the failure that closed the socket.
  if (!open) return false;
  lastError = socket->sendTo(to, bytes);
  if (lastError == 0) return true;
  closeSocket();
  return false;
}

std::string UdpDestination::destinationText() const { return protocol + " to " + where; }

std::string UdpDestination::name() const { return destinationText(); }

std::string UdpDestination::unreachableLine() const {
  return "cannot send " + destinationText() + ": " + describeNetworkError(lastError) + "; retrying";
}

std::string UdpDestination::lostLine() const { return unreachableLine(); }
