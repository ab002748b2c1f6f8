#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/dmxout/artnet/poll_packets.h"
#include "tools/dmxout/artnet/received_packet.h"

// dmxout's answer to an ArtPoll: it is a controller, and lists the Port-Addresses it sends as its
// input ports, so that consoles and nodes show it. One reply holds at most four ports, all of one
// net and sub-net; a controller that sends more answers with several, numbered by bind index
// from 1.
class ControllerReplies {
 public:
  explicit ControllerReplies(std::span<const std::uint32_t> sentPortAddresses);

  // The replies to request, for identity (out is cleared first): every one, or in targeted mode
  // those with a port in the target range (none when no port is).
  void answer(const PollRequest& request, const ControllerIdentity& identity,
              std::vector<ArtPollReplyPacket>& out);

 private:
  // The Port-Addresses, ascending and each once, and where each reply's ports start in them.
  std::vector<std::uint16_t> portAddresses;
  std::vector<std::size_t> replyStarts;
  // Every reply sent so far, which the node report counts.
  unsigned sent = 0;
};

// Where the answer to a poll from poller goes. A poll from Art-Net's port is answered to the
// port on broadcast, the directed broadcast address of the network the poll came from, as nodes
// answer, so that every controller there hears it; a poll from another port can only be heard by
// its sender, and is answered there.
Ipv4Endpoint answerDestination(const Ipv4Endpoint& poller, Ipv4Address broadcast) noexcept;
