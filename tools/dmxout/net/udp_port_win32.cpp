#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/dmxout/net/udp_port.h"

namespace {

sockaddr_in socketAddress(const Ipv4Endpoint& endpoint) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(endpoint.port);
  address.sin_addr.s_addr = htonl(endpoint.address);
  return address;
}

Ipv4Endpoint endpointOf(const sockaddr_in& address) {
  return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

SOCKET socketOf(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

// How many ICMP reports one receive reads past before it gives up for now.
constexpr int kMaxIcmpReports = 16;

// The socket sets its event whenever a datagram arrives (which also makes it non-blocking).
int watchArrivals(SOCKET fd, WSAEVENT& arrival) {
  arrival = WSACreateEvent();
  if (arrival == WSA_INVALID_EVENT) return WSAGetLastError();
  if (WSAEventSelect(fd, arrival, FD_READ) == 0) return 0;
  const int error = WSAGetLastError();
  (void)WSACloseEvent(arrival);
  arrival = WSA_INVALID_EVENT;
  return error;
}

}  // namespace

// Windows hands the unicast datagrams of a shared port to whichever socket it likes, and a
// socket bound to a broadcast address is bound to every address there (Wine binds it so, as
// Windows would take it): beside a holder, the holder would lose its unicast datagrams.
int cannotShareBeside() noexcept { return WSAEOPNOTSUPP; }

int addressInUse() noexcept { return WSAEADDRINUSE; }

// Without SO_EXCLUSIVEADDRUSE: a program that asks to share the port later may.
int UdpPort::bind(const Ipv4Endpoint& local, PortSharing sharing) {
  close();
  if (sharing == PortSharing::besideHolder) return cannotShareBeside();
  const SOCKET fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (fd == INVALID_SOCKET) return WSAGetLastError();
  const BOOL on = TRUE;
  int error =
      setsockopt(fd, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) == 0
          ? 0
          : WSAGetLastError();
  const sockaddr_in address = socketAddress(local);
  if (error == 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = WSAGetLastError();
  }
  WSAEVENT event = WSA_INVALID_EVENT;
  if (error == 0) error = watchArrivals(fd, event);
  if (error != 0) {
    (void)closesocket(fd);
    return error;
  }
  handle = static_cast<std::intptr_t>(fd);
  arrival = event;
  return 0;
}

void UdpPort::close() {
  if (handle >= 0) (void)closesocket(socketOf(handle));
  if (arrival != nullptr) (void)WSACloseEvent(static_cast<WSAEVENT>(arrival));
  handle = -1;
  arrival = nullptr;
}

std::optional<Ipv4Endpoint> UdpPort::local() const {
  sockaddr_in address{};
  int size = sizeof address;
  if (handle < 0 ||
      getsockname(socketOf(handle), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return std::nullopt;
  }
  return endpointOf(address);
}

int UdpPort::sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> bytes) const {
  if (handle < 0) return WSAENOTSOCK;
  const sockaddr_in target = socketAddress(to);
  const int sent = sendto(socketOf(handle), reinterpret_cast<const char*>(bytes.data()),
                          static_cast<int>(bytes.size()), 0,
                          reinterpret_cast<const sockaddr*>(&target), sizeof target);
  if (sent != SOCKET_ERROR) return 0;
  const int error = WSAGetLastError();
  // An ICMP answer of an earlier datagram (nobody listens there now, which UDP allows), or a full
  // send buffer of the non-blocking socket, which drops the datagram as a full network would.
  return error == WSAECONNRESET || error == WSAEWOULDBLOCK ? 0 : error;
}

std::optional<ReceivedDatagram> UdpPort::receive(std::span<std::uint8_t> buffer) const {
  if (handle < 0) return std::nullopt;
  // Windows reports the ICMP answer to an earlier datagram (nobody listens there now) in place
  // of a datagram, each once: the datagrams that arrived behind it come after.
  for (int reports = 0; reports < kMaxIcmpReports; ++reports) {
    sockaddr_in from{};
    int size = sizeof from;
    const int got =
        recvfrom(socketOf(handle), reinterpret_cast<char*>(buffer.data()),
                 static_cast<int>(buffer.size()), 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (got != SOCKET_ERROR) {
      return ReceivedDatagram{static_cast<std::size_t>(got), endpointOf(from)};
    }
    const int error = WSAGetLastError();
    // A longer datagram, cut to the buffer.
    if (error == WSAEMSGSIZE) return ReceivedDatagram{buffer.size(), endpointOf(from)};
    if (error != WSAECONNRESET) break;
  }
  return std::nullopt;
}

PortWaiter::PortWaiter() {
  const WSAEVENT event = WSACreateEvent();
  if (event == WSA_INVALID_EVENT) {
    lastError = WSAGetLastError();
    return;
  }
  readEnd = reinterpret_cast<std::intptr_t>(event);
}

PortWaiter::~PortWaiter() {
  if (readEnd != -1) (void)WSACloseEvent(reinterpret_cast<WSAEVENT>(readEnd));
}

PortWaiter::Outcome PortWaiter::wait(std::span<UdpPort* const> ports,
                                     std::chrono::milliseconds timeout) {
  if (readEnd == -1) return Outcome::failed;
  std::vector<WSAEVENT> events;
  for (const UdpPort* port : ports) {
    if (port->isOpen()) events.push_back(static_cast<WSAEVENT>(port->arrival));
  }
  const auto wakeEvent = reinterpret_cast<WSAEVENT>(readEnd);
  events.push_back(wakeEvent);
  if (events.size() > WSA_MAXIMUM_WAIT_EVENTS) {
    lastError = WSAEINVAL;
    return Outcome::failed;
  }
  const DWORD result = WSAWaitForMultipleEvents(
      static_cast<DWORD>(events.size()), events.data(), FALSE,
      static_cast<DWORD>(std::max<std::int64_t>(timeout.count(), 0)), FALSE);
  if (result == WSA_WAIT_TIMEOUT) return Outcome::timeout;
  if (result == WSA_WAIT_FAILED || result >= WSA_WAIT_EVENT_0 + events.size()) {
    lastError = WSAGetLastError();
    return Outcome::failed;
  }
  lastError = 0;
  // The wake-up is looked at first: a busy port must not hide it.
  if (WSAWaitForMultipleEvents(1, &wakeEvent, FALSE, 0, FALSE) == WSA_WAIT_EVENT_0) {
    (void)WSAResetEvent(wakeEvent);
    return Outcome::woken;
  }
  // Reset before the datagrams are taken: the next arrival after the last one taken sets it again.
  (void)WSAResetEvent(events[result - WSA_WAIT_EVENT_0]);
  return Outcome::datagram;
}

void PortWaiter::wake() const {
  if (readEnd != -1) (void)WSASetEvent(reinterpret_cast<WSAEVENT>(readEnd));
}
