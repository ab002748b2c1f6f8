#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>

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

int setOption(SOCKET fd, int level, int name, int value) {
  return setsockopt(fd, level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0
             ? 0
             : WSAGetLastError();
}

// IP_MULTICAST_IF picks the interface multicast leaves by. Wine's Winsock refuses it
// (WSAEINVAL); a socket bound to the interface's address sends from that interface there, and on
// Windows too, so that is the way when the option is refused.
int chooseMulticastInterface(SOCKET fd, Ipv4Address address) {
  in_addr outgoing{};
  outgoing.s_addr = htonl(address);
  if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&outgoing),
                 sizeof outgoing) == 0) {
    return 0;
  }
  const sockaddr_in local = socketAddress(address, 0);
  return bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 ? 0
                                                                                : WSAGetLastError();
}

// A UDP socket made as settings say: the sending socket and the route probe are made alike, so
// that the probe meets what a send will.
int makeSocket(const SocketSettings& settings, SOCKET& fd) {
  fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (fd == INVALID_SOCKET) return WSAGetLastError();
  int error = setOption(fd, IPPROTO_IP, IP_MULTICAST_TTL, settings.multicastTtl);
  if (error == 0 && settings.broadcast) error = setOption(fd, SOL_SOCKET, SO_BROADCAST, 1);
  if (error == 0 && settings.multicastInterface) {
    error = chooseMulticastInterface(fd, *settings.multicastInterface);
  }
  if (error != 0) {
    (void)closesocket(fd);
    fd = INVALID_SOCKET;
  }
  return error;
}

}  // namespace

NetworkLibrary::NetworkLibrary() {
  WSADATA data{};
  startError = WSAStartup(MAKEWORD(2, 2), &data);
}

NetworkLibrary::~NetworkLibrary() {
  if (startError == 0) (void)WSACleanup();
}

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
            "does not resolve to an IPv4 address (" + describeNetworkError(status) + ")"};
  }
  const auto* first = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const Ipv4Address address = ntohl(first->sin_addr.s_addr);
  freeaddrinfo(found);
  return {address, {}};
}

bool isLocalAddress(Ipv4Address address) {
  const SOCKET fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (fd == INVALID_SOCKET) return false;
  const sockaddr_in local = socketAddress(address, 0);
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
  (void)closesocket(fd);
  return bound;
}

// SIO_GET_INTERFACE_LIST is Winsock's own: no further library is needed.
std::vector<Ipv4Interface> listInterfaces() {
  std::vector<Ipv4Interface> found;
  const SOCKET fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (fd == INVALID_SOCKET) return found;
  INTERFACE_INFO entries[64] = {};
  DWORD bytes = 0;
  const int status = WSAIoctl(fd, SIO_GET_INTERFACE_LIST, nullptr, 0, entries, sizeof entries,
                              &bytes, nullptr, nullptr);
  (void)closesocket(fd);
  if (status != 0) return found;
  for (std::size_t i = 0; i < bytes / sizeof(INTERFACE_INFO); ++i) {
    const INTERFACE_INFO& entry = entries[i];
    if ((entry.iiFlags & IFF_UP) == 0 || entry.iiAddress.Address.sa_family != AF_INET) continue;
    found.push_back({ntohl(entry.iiAddress.AddressIn.sin_addr.s_addr),
                     ntohl(entry.iiNetmask.AddressIn.sin_addr.s_addr),
                     (entry.iiFlags & IFF_LOOPBACK) != 0, (entry.iiFlags & IFF_BROADCAST) != 0});
  }
  return found;
}

// Winsock promises that 256 bytes hold any host name and its terminator; gethostname gets the
// whole buffer, as a name that does not fit fails (WSAEFAULT) rather than being cut.
std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name) != 0 || name[0] == '\0') return "localhost";
  return {name, strnlen(name, sizeof name)};
}

bool isBroadcastAddress(Ipv4Address address) {
  if (address == kLimitedBroadcast) return true;
  UdpSocket probe;
  return probe.open({}) == 0 && probe.checkRoute({address, kProbePort}) == WSAEACCES;
}

int UdpSocket::open(const SocketSettings& settings) {
  close();
  SOCKET fd = INVALID_SOCKET;
  if (const int error = makeSocket(settings, fd); error != 0) return error;
  handle = static_cast<std::intptr_t>(fd);
  made = settings;
  return 0;
}

int UdpSocket::sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> bytes) {
  if (handle < 0) return WSAENOTSOCK;
  const sockaddr_in target = socketAddress(to.address, to.port);
  const int sent = sendto(static_cast<SOCKET>(handle), reinterpret_cast<const char*>(bytes.data()),
                          static_cast<int>(bytes.size()), 0,
                          reinterpret_cast<const sockaddr*>(&target), sizeof target);
  if (sent != SOCKET_ERROR) return 0;
  // An ICMP answer of an earlier datagram: nobody listens there now, which UDP allows.
  const int error = WSAGetLastError();
  return error == WSAECONNRESET ? 0 : error;
}

void UdpSocket::close() {
  if (handle >= 0) (void)closesocket(static_cast<SOCKET>(handle));
  handle = -1;
}

// connect on a datagram socket sends nothing: it only looks up the route, and refuses a broadcast
// address (WSAEACCES) to a socket without SO_BROADCAST, as a send would.
int UdpSocket::checkRoute(const Ipv4Endpoint& to) {
  SOCKET fd = INVALID_SOCKET;
  if (const int error = makeSocket(made, fd); error != 0) return error;
  const sockaddr_in target = socketAddress(to.address, to.port);
  const int error = ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0
                        ? 0
                        : WSAGetLastError();
  (void)closesocket(fd);
  return error;
}
