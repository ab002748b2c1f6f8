#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/dmxout/artnet/received_packet.h"
#include "tools/dmxout/clock.h"

// The Art-Net nodes dmxout has heard of: every reply that names at least one port outputting DMX,
// by its address and bind index, for as long as it keeps answering. Its size is fixed: a network
// of replies from 100,000 addresses fills it and no more. Not thread-safe: one thread owns it.

struct ArtNetNode {
  Ipv4Address address = 0;
  std::uint8_t bindIndex = 0;
  NodeName shortName{};
  std::uint8_t outputCount = 0;
  std::array<std::uint16_t, kMaxReplyPorts> outputs{};
  Clock::TimePoint heard{};

  [[nodiscard]] std::span<const std::uint16_t> outputPortAddresses() const {
    return {outputs.data(), outputCount};
  }
};

// What a reply did to the table.
enum class NodeNews : std::uint8_t {
  found,      // a node it did not hold
  changed,    // a node it holds, with another name or other Port-Addresses
  refreshed,  // a node it holds, as it was
  stopped,    // a node it held, which outputs nothing any more: it is gone from the table
  notANode,   // a reply without output ports from a device it does not hold (controllers)
  tableFull,  // a node it has no room for; it stays out until room is made
};

class NodeTable {
 public:
  // At most this many nodes (address and bind index) are held; replies of new ones beyond it are
  // turned away, so that a flood of replies cannot push out the nodes that are being sent to.
  static constexpr std::size_t kCapacity = 1024;
  // A node that has not answered for this long is dropped.
  static constexpr std::chrono::seconds kSilenceLimit{10};

  NodeTable();

  // Takes in what a reply said at time now. node, when not null, is set to the entry it concerns:
  // the table's own for found, changed and refreshed, the last state of a stopped one.
  NodeNews heard(const NodeReply& reply, Clock::TimePoint now, ArtNetNode* node = nullptr);

  // Drops every node not heard for kSilenceLimit by now; dropped gets them (cleared first).
  void dropSilent(Clock::TimePoint now, std::vector<ArtNetNode>& dropped);

  // The addresses of the nodes that output portAddress, ascending, each once (one device may
  // output a Port-Address from several of its replies); out is cleared first.
  void addressesOutputting(std::uint16_t portAddress, std::vector<Ipv4Address>& out) const;

  [[nodiscard]] std::size_t size() const noexcept { return nodes.size(); }
  [[nodiscard]] std::span<const ArtNetNode> all() const noexcept { return nodes; }

 private:
  // Kept sorted by address, then bind index; reserved once, never grown beyond kCapacity.
  std::vector<ArtNetNode> nodes;
};

// "\"OLA - ArtNet node\" at 198.18.0.2: Port-Addresses 289 (1:2:1), 290 (1:2:2)": its name and
// address, then its Port-Addresses. The bind index follows the address where a device has given
// one beyond its first reply.
std::string describeNode(const ArtNetNode& node);
std::string describeNodeName(const ArtNetNode& node);
std::string describeOutputs(const ArtNetNode& node);
