#pragma once

#include <memory>
#include <string>
#include <vector>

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

// Sends universes as E1.31 data packets to port 5568, multicast to each universe's group or
// unicast to one receiver, with universe discovery listing every universe it sends every 10 s
// while it sends, and three packets marked Stream_Terminated for each universe when it is
// closed, so that receivers drop the source at once instead of after their 2.5 s timeout. All
// its packets carry the one source (CID and name) of the run.
class SacnSender final : public UdpDestination {
 public:
  // A universe to send and where its sequence numbers come from, shared with the other senders
  // of the universe; a sequence of its own from 0 when null.
  struct Stream {
    std::uint32_t universe = 1;
    std::shared_ptr<SacnSequence> sequence;
  };
  struct Setup {
    SacnSource source;
    // Ascending, each once.
    std::vector<Stream> streams{Stream{}};
    // The receiver; each universe's multicast group when not set.
    std::optional<Ipv4Address> unicast;
    SocketSettings socket;
  };

  SacnSender(std::unique_ptr<DatagramSocket> socket, const Setup& setup, Clock& clock);

  bool connect() override;
  // universe is one of the setup's; others are not sent (false).
  bool send(std::uint32_t universe, int priority, const Universe& slots) override;
  bool endFrame() override;
  void disconnect() override;
  [[nodiscard]] std::string startedLine(std::span<const std::uint32_t> universes, bool again,
                                        int rate) const override;
  [[nodiscard]] std::string goodbyeText() const override;

 private:
  // A universe as this sender sends it: where to, its sequence, and its last packet, which the
  // goodbye sends again.
  struct Outgoing {
    std::uint32_t universe;
    Ipv4Endpoint target;
    std::shared_ptr<SacnSequence> sequence;
    E131DataPacket packet{};
    // Sent since the way was opened: listed in discovery and told goodbye.
    bool sent = false;
  };

  Outgoing* find(std::uint32_t universe) noexcept;
  bool sendDiscovery();

  std::string sourceName;
  SacnSource source;
  Clock& clock;
  Ipv4Endpoint discoveryTarget;
  std::vector<Outgoing> outgoing;
  E131DiscoveryPacket discovery{};
  std::vector<std::uint16_t> listed;
  Clock::TimePoint nextDiscovery{};
  int lastPriority = 0;
};
