#pragma once

#include <memory>
#include <span>
#include <string>

#include "tools/dmxout/dmx_sender.h"
#include "tools/dmxout/net/network.h"

// What the network destinations share: a UDP socket and the endpoint the universes go to.
// There is no connection: "connected" means the socket is open and the system has a route to the
// endpoint, and a send that fails (a network that went down) closes the socket, so that the
// stream loop asks again with its backoff. A receiver that is absent is not an error.
class UdpDestination : public DmxSender {
 public:
  bool connect() override;
  void disconnect() override;
  [[nodiscard]] std::string unreachableLine() const override;
  [[nodiscard]] std::string lostLine() const override;
  [[nodiscard]] std::string name() const override;

 protected:
  // protocol names the packets in the status lines ("Art-Net", "sACN"); where, when not empty,
  // says where they go in place of the target's address ("239.255.0.7 (multicast)").
  UdpDestination(std::unique_ptr<DatagramSocket> socket, Ipv4Endpoint target,
                 SocketSettings settings, std::string protocol, std::string where = {});

  // Sends to the target, or to another endpoint; false, with the socket closed, on failure.
  bool sendBytes(std::span<const std::uint8_t> bytes) { return sendBytes(bytes, target); }
  bool sendBytes(std::span<const std::uint8_t> bytes, const Ipv4Endpoint& to);

  [[nodiscard]] bool isOpen() const noexcept { return open; }
  // "Art-Net to 10.0.0.20" and the like.
  [[nodiscard]] std::string destinationText() const;

 private:
  void closeSocket();

  std::unique_ptr<DatagramSocket> socket;
  Ipv4Endpoint target;
  SocketSettings settings;
  std::string protocol;
  std::string where;
  bool open = false;
  int lastError = 0;
};
