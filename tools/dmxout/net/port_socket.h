#pragma once

#include "tools/dmxout/net/network.h"
#include "tools/dmxout/net/udp_port.h"

// A DatagramSocket that sends through a UdpPort another object owns: all of Art-Net goes out
// from one port, 6454 where it is free, so that nodes see one source. Opening and closing leave
// the port as it is; a send fails as the port's does.
class PortSocket final : public DatagramSocket {
 public:
  explicit PortSocket(const UdpPort& port) : port(port) {}

  int open(const SocketSettings& /*settings*/) override { return 0; }
  int sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> bytes) override {
    return port.sendTo(to, bytes);
  }
  void close() override {}
  int checkRoute(const Ipv4Endpoint& to) override { return UdpSocket().checkRoute(to); }

 private:
  const UdpPort& port;
};
