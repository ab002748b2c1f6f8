#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dmxout/net/udp_port.h"

// How a protocol's UDP port (Art-Net's 6454, its source and destination port alike) is taken to
// send from and to hear what comes to it.
//
// Where the port is free, it is bound on every address: datagrams go out from it and everything
// sent to it arrives there. Where another program holds it (olad's Art-Net plug-in does, on every
// address, sharing it), binding it there too would take that program's unicast datagrams away
// from it. Instead the port is bound beside it on each broadcast address that answers come to,
// and datagrams go out from a port the system picks, to which unicast answers come back. Where
// even that cannot be done, only that sending port is there.

struct PortClaim {
  // Where datagrams go out from: the protocol's port, or one the system picked. Not open only
  // when the system gives no socket at all.
  std::unique_ptr<UdpPort> sender = std::make_unique<UdpPort>();
  // Beside the program that holds the port, one for each broadcast address that could be bound.
  std::vector<std::unique_ptr<UdpPort>> listeners;
  // Whether what is sent to the port arrives, on every address or on the listeners'.
  bool hearsPort = false;
  // What to tell the user once, when the port could not be had on every address: what was done
  // instead and why. Empty when the port was free.
  std::string line;

  // Every open port: the sender and the listeners, for a PortWaiter.
  [[nodiscard]] std::vector<UdpPort*> ports() const;
};

// protocol names the traffic in the line ("Art-Net"); broadcasts are the directed broadcast
// addresses the answers come to.
PortClaim claimPort(std::uint16_t port, std::span<const Ipv4Address> broadcasts,
                    std::string_view protocol);
