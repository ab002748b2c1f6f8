#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

int setOption(int fd, int name) {
  const int on = 1;
  return setsockopt(fd, SOL_SOCKET, name, &on, sizeof on) == 0 ? 0 : errno;
}

// Linux hands each unicast datagram to one of the sockets that share a port, and broadcasts to
// all of them: beside the holder only a broadcast address may be bound.
bool isBroadcastRoute(Ipv4Address address) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_in target = socketAddress({address, 9});
  // Without SO_BROADCAST, the route to a broadcast address is refused.
  const bool refused =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 &&
      errno == EACCES;
  ::close(fd);
  return refused;
}

int bindSocket(int fd, const Ipv4Endpoint& local, PortSharing sharing) {
  int error = setOption(fd, SO_BROADCAST);
  if (error == 0 && sharing == PortSharing::besideHolder) {
    if (!isBroadcastRoute(local.address)) return cannotShareBeside();
    // Both sockets must allow the sharing: the holder has, or the bind fails.
    error = setOption(fd, SO_REUSEADDR);
  }
  if (error != 0) return error;
  const sockaddr_in address = socketAddress(local);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return errno;
  // Bound alone: a program that asks to share the port may bind it from now on. The sharing is
  // looked at when the other program binds, so it is allowed only once the port is ours.
  return sharing == PortSharing::first ? setOption(fd, SO_REUSEADDR) : 0;
}

}  // namespace

int cannotShareBeside() noexcept { return EOPNOTSUPP; }

int addressInUse() noexcept { return EADDRINUSE; }

int UdpPort::bind(const Ipv4Endpoint& local, PortSharing sharing) {
  close();
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  const int error = bindSocket(fd, local, sharing);
  if (error != 0) {
    ::close(fd);
    return error;
  }
  handle = fd;
  return 0;
}

void UdpPort::close() {
  if (handle >= 0) ::close(static_cast<int>(handle));
  handle = -1;
}

std::optional<Ipv4Endpoint> UdpPort::local() const {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (handle < 0 ||
      getsockname(static_cast<int>(handle), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return std::nullopt;
  }
  return endpointOf(address);
}

int UdpPort::sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> bytes) const {
  if (handle < 0) return EBADF;
  const sockaddr_in target = socketAddress(to);
  const ssize_t sent = sendto(static_cast<int>(handle), bytes.data(), bytes.size(), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&target), sizeof target);
  if (sent >= 0) return 0;
  // An ICMP answer of an earlier datagram: nobody listens there now, which UDP allows.
  return errno == ECONNREFUSED ? 0 : errno;
}

std::optional<ReceivedDatagram> UdpPort::receive(std::span<std::uint8_t> buffer) const {
  if (handle < 0) return std::nullopt;
  sockaddr_in from{};
  socklen_t size = sizeof from;
  const ssize_t got = recvfrom(static_cast<int>(handle), buffer.data(), buffer.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &size);
  if (got < 0) return std::nullopt;
  return ReceivedDatagram{static_cast<std::size_t>(got), endpointOf(from)};
}

PortWaiter::PortWaiter() {
  int ends[2] = {-1, -1};
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    lastError = errno;
    return;
  }
  readEnd = ends[0];
  writeEnd = ends[1];
}

PortWaiter::~PortWaiter() {
  if (readEnd >= 0) ::close(static_cast<int>(readEnd));
  if (writeEnd >= 0) ::close(static_cast<int>(writeEnd));
}

PortWaiter::Outcome PortWaiter::wait(std::span<UdpPort* const> ports,
                                     std::chrono::milliseconds timeout) {
  if (readEnd < 0) return Outcome::failed;
  std::vector<pollfd> watched;
  for (const UdpPort* port : ports) {
    if (port->isOpen()) watched.push_back({static_cast<int>(port->handle), POLLIN, 0});
  }
  watched.push_back({static_cast<int>(readEnd), POLLIN, 0});
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const auto leftMs = std::max<std::int64_t>(left.count(), 0);
    const int ready = poll(watched.data(), watched.size(), static_cast<int>(leftMs));
    if (ready > 0) break;
    if (ready == 0) return Outcome::timeout;
    // A signal for the program (a stop request) is no answer of the wait's.
    if (errno != EINTR) {
      lastError = errno;
      return Outcome::failed;
    }
  }
  lastError = 0;
  if (watched.back().revents != 0) {
    std::uint8_t drained[64];
    while (read(static_cast<int>(readEnd), drained, sizeof drained) > 0) {
    }
    return Outcome::woken;
  }
  return Outcome::datagram;
}

void PortWaiter::wake() const {
  const std::uint8_t signal = 1;
  // A full pipe holds a wake-up already.
  (void)!write(static_cast<int>(writeEnd), &signal, 1);
}
