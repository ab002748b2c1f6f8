#pragma once

#include <memory>
#include <string>

#include "tools/dmxout/clock.h"
#include "tools/dmxout/net/udp_destination.h"
#include "tools/dmxout/sacn/e131_packet.h"

// The sequence numbers of one universe of one source. Every sender of the universe draws from
// the same one: a receiver that gets the universe both by multicast and by unicast sees one
// stream in order rather than two that each look out of date every other packet.
class SacnSequence {
 public:
  explicit SacnSequence(std::uint8_t first) : next(first) {}
  std::uint8_t take() noexcept { return next++; }

 private:
  std::uint8_t next;
};

// Sends the universe as E1.31 data packets to port 5568, multicast to the universe's group or
// unicast to one receiver, with a universe discovery packet every 10 s while it sends, and three
// packets marked Stream_Terminated when it is closed, so that receivers drop the source at once
// instead of after their 2.5 s timeout.
class SacnSender final : public UdpDestination {
 public:
  struct Setup {
    SacnSource source;
    std::uint32_t universe = 1;
    // The receiver; the universe's multicast group when not set.
    std::optional<Ipv4Address> unicast;
    SocketSettings socket;
    // Where the sequence numbers come from, shared with the other senders of the universe.
    std::shared_ptr<SacnSequence> sequence;
  };

  SacnSender(std::unique_ptr<DatagramSocket> socket, const Setup& setup, Clock& clock);

  bool connect() override;
  bool send(std::uint32_t universe, int priority, const Universe& slots) override;
  void disconnect() override;
  [[nodiscard]] std::string startedLine(std::uint32_t universe, bool again,
                                        int rate) const override;

 private:
  bool sendDiscoveryWhenDue(std::uint32_t universe);

  std::string sourceName;
  SacnSource source;
  Clock& clock;
  Ipv4Endpoint discoveryTarget;
  E131DataPacket packet{};
  E131DiscoveryPacket discovery{};
  std::shared_ptr<SacnSequence> sequence;
  Clock::TimePoint nextDiscovery{};
  bool sentData = false;
};
