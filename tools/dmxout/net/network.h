#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The IPv4 network as dmxout uses it: UDP datagrams out, names looked up once at the start.
// Implemented once per platform (BSD sockets, Winsock). Error codes are the system's own (errno,
// or WSAGetLastError on Windows); 0 means success.

// An IPv4 address in host byte order, and a UDP endpoint.
using Ipv4Address = std::uint32_t;

struct Ipv4Endpoint {
  Ipv4Address address = 0;
  std::uint16_t port = 0;
};

// The dotted-quad text of an address.
std::string formatIpv4(Ipv4Address address);
// A dotted quad "a.b.c.d" with each part 0-255 in decimal; nothing for any other text.
std::optional<Ipv4Address> parseIpv4(std::string_view text) noexcept;
// True for 224.0.0.0/4.
bool isMulticast(Ipv4Address address) noexcept;
// 255.255.255.255, every host of the local network.
inline constexpr Ipv4Address kLimitedBroadcast = 0xFFFFFFFF;

// Keeps the system's network library ready while it lives (Winsock must be started before use).
class NetworkLibrary {
 public:
  NetworkLibrary();
  // Not defaulted: Winsock is stopped again here on Windows.
  ~NetworkLibrary();  // NOLINT(performance-trivially-destructible)
  NetworkLibrary(const NetworkLibrary&) = delete;
  NetworkLibrary& operator=(const NetworkLibrary&) = delete;

  // The system's error code when the library could not be started; 0 when it is ready.
  [[nodiscard]] int error() const noexcept { return startError; }

 private:
  int startError = 0;
};

struct Resolved {
  std::optional<Ipv4Address> address;
  // Why there is none, for a line to the user: "does not resolve: ...", "is not IPv4", ...
  std::string problem;
};

// Looks up a host name or takes a dotted quad as it is; IPv6 addresses are refused.
Resolved resolveIpv4(const std::string& name);
// True when address belongs to an interface of this machine, the test being whether a socket
// can be bound to it.
bool isLocalAddress(Ipv4Address address);
// An IPv4 interface of this machine.
struct Ipv4Interface {
  Ipv4Address address = 0;
  Ipv4Address netmask = 0;
  bool loopback = false;
  // Whether it has broadcast addresses (point-to-point links have none).
  bool broadcasts = false;

  // The directed broadcast address of its network.
  [[nodiscard]] Ipv4Address broadcast() const noexcept { return address | ~netmask; }
  [[nodiscard]] bool reaches(Ipv4Address other) const noexcept {
    return (other & netmask) == (address & netmask);
  }
  bool operator==(const Ipv4Interface&) const = default;
};

// The IPv4 interfaces of this machine that are up, loopback ones among them; empty when the
// system does not say.
std::vector<Ipv4Interface> listInterfaces();
// True for the limited broadcast address and for any address this machine sends to as a
// broadcast (that of one of its networks, such as 10.9.0.255 of 10.9.0.0/24), the test being
// whether the system refuses a route there to a socket that may not broadcast. Such an address
// of a network that is down at the moment is not known.
bool isBroadcastAddress(Ipv4Address address);
// This machine's host name; "localhost" when the system gives none.
std::string hostName();
std::string describeNetworkError(int error);

struct SocketSettings {
  // The interface multicast leaves by; the system's choice when not set.
  std::optional<Ipv4Address> multicastInterface;
  int multicastTtl = 1;
  // Allows sending to broadcast addresses.
  bool broadcast = false;
};

// A socket that sends UDP datagrams. DatagramSocket is the interface, which tests fake;
// UdpSocket the system's.
class DatagramSocket {
 public:
  DatagramSocket() = default;
  virtual ~DatagramSocket() = default;
  DatagramSocket(const DatagramSocket&) = delete;
  DatagramSocket& operator=(const DatagramSocket&) = delete;

  // Opens the socket; answers 0 or the error. An open socket is closed first.
  virtual int open(const SocketSettings& settings) = 0;
  // Sends one datagram; answers 0 or the error. A receiver that is absent is no error.
  virtual int sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> bytes) = 0;
  virtual void close() = 0;
  // Whether the system lets the socket send to the endpoint now: a route there, and a broadcast
  // address only with SocketSettings::broadcast. Answers 0 or the error (a network that is down
  // or unreachable, a broadcast refused) that a send would meet. Sends nothing.
  virtual int checkRoute(const Ipv4Endpoint& to) = 0;
};

class UdpSocket final : public DatagramSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket() override { UdpSocket::close(); }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  int open(const SocketSettings& settings) override;
  int sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> bytes) override;
  void close() override;
  int checkRoute(const Ipv4Endpoint& to) override;

 private:
  // The system's socket: a file descriptor, or a SOCKET on Windows; -1 when closed.
  std::intptr_t handle = -1;
  // How it was made, for the route probe to make its own alike.
  SocketSettings made;
};
