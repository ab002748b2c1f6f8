#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "tools/dmxout/net/network.h"

namespace {

// Any port does for a route probe: connect sends nothing.
constexpr std::uint16_t kProbePort = 9;

sockaddr_in socketAddress(Ipv4Address address, std::uint16_t port) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(port);
  socketAddress.sin_addr.s_addr = htonl(address);
  return socketAddress;
}

int setOption(int fd, int level, int name, int value) {
  return setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : errno;
}

// A UDP socket made as settings say: the sending socket and the route probe are made alike, so
// that the probe meets what a send will.
int makeSocket(const SocketSettings& settings, int& fd) {
  fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  int error = setOption(fd, IPPROTO_IP, IP_MULTICAST_TTL, settings.multicastTtl);
  if (error == 0 && settings.broadcast) error = setOption(fd, SOL_SOCKET, SO_BROADCAST, 1);
  if (error == 0 && settings.multicastInterface) {
    in_addr outgoing{};
    outgoing.s_addr = htonl(*settings.multicastInterface);
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &outgoing, sizeof outgoing) != 0) {
      error = errno;
    }
  }
  if (error != 0) {
    ::close(fd);
    fd = -1;
  }
  return error;
}

}  // namespace

NetworkLibrary::NetworkLibrary() = default;

NetworkLibrary::~NetworkLibrary() = default;

Resolved resolveIpv4(const std::string& name) {
  if (const auto address = parseIpv4(name)) return {address, {}};
  in6_addr ipv6{};
  if (inet_pton(AF_INET6, name.c_str(), &ipv6) == 1) return {std::nullopt, "is not IPv4"};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (status != 0 || found == nullptr) {
    return {std::nullopt,
            std::string("does not resolve to an IPv4 address (") + gai_strerror(status) + ")"};
  }
  const auto* first = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const Ipv4Address address = ntohl(first->sin_addr.s_addr);
  freeaddrinfo(found);
  return {address, {}};
}

bool isLocalAddress(Ipv4Address address) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_in local = socketAddress(address, 0);
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
  ::close(fd);
  return bound;
}

std::vector<Ipv4Interface> listInterfaces() {
  std::vector<Ipv4Interface> found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
        entry->ifa_netmask == nullptr || (entry->ifa_flags & IFF_UP) == 0) {
      continue;
    }
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    const auto* netmask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask);
    found.push_back({ntohl(address->sin_addr.s_addr), ntohl(netmask->sin_addr.s_addr),
                     (entry->ifa_flags & IFF_LOOPBACK) != 0,
                     (entry->ifa_flags & IFF_BROADCAST) != 0});
  }
  freeifaddrs(list);
  return found;
}

// The buffer holds the longest name Linux allows and its terminator, and gethostname gets all of
// it: a name that does not fit is refused (ENAMETOOLONG), not cut.
std::string hostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name) != 0 || name[0] == '\0') return "localhost";
  return {name, strnlen(name, sizeof name)};
}

bool isBroadcastAddress(Ipv4Address address) {
  if (address == kLimitedBroadcast) return true;
  UdpSocket probe;
  return probe.open({}) == 0 && probe.checkRoute({address, kProbePort}) == EACCES;
}

int UdpSocket::open(const SocketSettings& settings) {
  close();
  int fd = -1;
  if (const int error = makeSocket(settings, fd); error != 0) return error;
  handle = fd;
  made = settings;
  return 0;
}

int UdpSocket::sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> bytes) {
  if (handle < 0) return EBADF;
  const sockaddr_in target = socketAddress(to.address, to.port);
  const ssize_t sent = sendto(static_cast<int>(handle), bytes.data(), bytes.size(), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&target), sizeof target);
  if (sent >= 0) return 0;
  // An ICMP answer of an earlier datagram: nobody listens there now, which UDP allows.
  return errno == ECONNREFUSED ? 0 : errno;
}

void UdpSocket::close() {
  if (handle >= 0) ::close(static_cast<int>(handle));
  handle = -1;
}

// connect on a datagram socket sends nothing: it only looks up the route, and refuses a broadcast
// address (EACCES) to a socket without SO_BROADCAST, as a send would.
int UdpSocket::checkRoute(const Ipv4Endpoint& to) {
  int fd = -1;
  if (const int error = makeSocket(made, fd); error != 0) return error;
  const sockaddr_in target = socketAddress(to.address, to.port);
  const int error =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}
