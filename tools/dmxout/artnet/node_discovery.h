#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tools/dmxout/artnet/controller_replies.h"
#include "tools/dmxout/artnet/node_table.h"
#include "tools/dmxout/clock.h"
#include "tools/dmxout/net/network.h"

// Art-Net discovery as a controller does it, without the sockets and the thread around it: an
// ArtPoll to each poll target at the start and every 2.75 s, every datagram that arrives through
// the one parser into the node table, an answer to each ArtPoll (dmxout's own ArtPollReply as a
// controller), nodes dropped after 10 s of silence, and for each Port-Address dmxout sends the
// addresses of the nodes that output it. What happens is told in status lines, each once.
// Everything happens on the caller's thread (ArtNetController's discovery thread).

// Where discovery's datagrams go out: the sender port of the Art-Net port claim.
class DatagramOut {
 public:
  DatagramOut() = default;
  virtual ~DatagramOut() = default;
  DatagramOut(const DatagramOut&) = delete;
  DatagramOut& operator=(const DatagramOut&) = delete;

  virtual void sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> bytes) = 0;
};

struct DiscoverySetup {
  // Where ArtPoll goes: directed broadcast addresses, or any others the user names.
  std::vector<Ipv4Address> pollTargets;
  // This machine's interfaces: a poll is answered from the address on the poller's network and
  // to that network's broadcast address, and a reply naming a broadcast address of one of them
  // names no node.
  std::vector<Ipv4Interface> interfaces;
  // The Port-Addresses dmxout sends, in the order of its universes.
  std::vector<std::uint32_t> portAddresses;
  // dmxout's long name and refresh rate in its replies.
  std::string longName;
  std::uint16_t firmwareVersion = 0;
  std::uint16_t refreshRate = 0;
};

class NodeDiscovery {
 public:
  static constexpr std::chrono::milliseconds kPollInterval{2750};
  // At most this many polls are answered in a second: a flood of polls must not become a flood
  // of replies. Pollers poll again after 2.5-3 s.
  static constexpr int kAnswersPerSecond = 10;

  NodeDiscovery(DiscoverySetup given, DatagramOut& out);

  // Polls when due and drops the nodes that went silent; answers when to be called again.
  Clock::TimePoint tick(Clock::TimePoint now);
  // A datagram that arrived from `from`.
  void received(std::span<const std::uint8_t> datagram, const Ipv4Endpoint& from,
                Clock::TimePoint now);
  // The endpoint discovery sends from, once known: its own polls heard back from another port
  // than Art-Net's get no answer, which would only go back to itself.
  void setOwnEndpoint(const Ipv4Endpoint& endpoint) { ownEndpoint = endpoint; }

  // The addresses of the nodes that output each Port-Address of the setup, in its order;
  // routesChanged tells whether they changed since the last call, and clears that.
  [[nodiscard]] const std::vector<std::vector<Ipv4Address>>& routes() const { return nodeRoutes; }
  bool routesChanged() { return std::exchange(changed, false); }
  // The status lines since the last call, oldest first.
  std::vector<std::string> takeNews() { return std::exchange(news, {}); }

  [[nodiscard]] const NodeTable& nodes() const { return table; }

 private:
  void answer(const PollRequest& request, const Ipv4Endpoint& from, Clock::TimePoint now);
  void heard(const NodeReply& reply, Clock::TimePoint now);
  [[nodiscard]] bool namesOurBroadcast(Ipv4Address address) const;
  [[nodiscard]] std::string sendingText(const ArtNetNode& node) const;
  void updateRoutes();

  DiscoverySetup setup;
  DatagramOut& out;
  NodeTable table;
  ControllerReplies replies;
  ArtPollPacket poll{};
  std::vector<ArtPollReplyPacket> answers;
  std::vector<ArtNetNode> dropped;
  std::vector<std::vector<Ipv4Address>> nodeRoutes;
  std::vector<std::string> news;
  Ipv4Endpoint ownEndpoint{};
  Clock::TimePoint nextPoll{};
  bool polled = false;
  bool changed = false;
  bool saidFull = false;
  Clock::TimePoint answerWindow{};
  int answersInWindow = 0;
};
