/*
 * Turns the passing of time and incoming datagrams into polls, answers, a node table and routes.
 * tick sends the polls and drops silent nodes; received passes a node's reply to the table and a
 * poll to the controller's replies. Where either changes the table, updateRoutes rebuilds the
 * routes and raises the flag that routesChanged clears, and status lines gather until takeNews.
 * The current time is an argument throughout, and nothing is locked, so one thread must make all
 * the calls.
 */
#include "tools/dmxout/artnet/node_discovery.h"

#include <algorithm>

#include "tools/dmxout/dmx_sender.h"

namespace {

using std::chrono::seconds;

// The interface on the network of address: the one whose network holds it, a loopback one only
// when nothing else does.
const Ipv4Interface* interfaceReaching(std::span<const Ipv4Interface> interfaces,
                                       Ipv4Address address) {
  // A loopback match is only remembered while the search goes on, so a later interface that also
  // reaches the address wins. The pointer refers into the caller's interfaces.
  const Ipv4Interface* found = nullptr;
  for (const Ipv4Interface& candidate : interfaces) {
    if (!candidate.reaches(address)) continue;
    if (!candidate.loopback) return &candidate;
    found = &candidate;
  }
  return found;
}

// The first interface that is no loopback one, for a poller on no network of this machine's.
const Ipv4Interface* anyInterface(std::span<const Ipv4Interface> interfaces) {
  const auto found = std::find_if(interfaces.begin(), interfaces.end(),
                                  [](const Ipv4Interface& i) { return !i.loopback; });
  // With loopback interfaces only, the first of them serves; null means there are no interfaces at
  // all.
  if (found != interfaces.end()) return &*found;
  return interfaces.empty() ? nullptr : &interfaces.front();
}

std::string nodeText(const ArtNetNode& node) { return "Art-Net node " + describeNodeName(node); }

bool isOwnAddress(std::span<const Ipv4Interface> interfaces, Ipv4Address address) {
  return std::any_of(interfaces.begin(), interfaces.end(),
                     [&](const Ipv4Interface& i) { return i.address == address; });
}

}  // namespace

// replies and nodeRoutes read the member setup, as given has been moved from by then; setup must
// therefore stay declared before them. The poll is encoded once and sent unchanged each time.
NodeDiscovery::NodeDiscovery(DiscoverySetup given, DatagramOut& out)
    : setup(std::move(given)),
      out(out),
      replies(setup.portAddresses),
      nodeRoutes(setup.portAddresses.size()) {
  encodeArtPoll(poll);
}

Clock::TimePoint NodeDiscovery::tick(Clock::TimePoint now) {
  // polled makes the first tick poll whatever the time. The next poll is counted from now, not
  // from when this one was due, so a late tick is not followed by a burst to catch up.
  if (!polled || now >= nextPoll) {
    for (const Ipv4Address target : setup.pollTargets)
      out.sendTo({target, kArtNetPort}, bytesOf(poll));
    polled = true;
    nextPoll = now + kPollInterval;
  }
  table.dropSilent(now, dropped);
  for (const ArtNetNode& node : dropped) {
    news.push_back("lost " + nodeText(node) + ", " + describeOutputs(node) + ": no answer for " +
                   std::to_string(NodeTable::kSilenceLimit.count()) + " s");
  }
  if (!dropped.empty()) updateRoutes();
  // Room in the table arms the notice again, so the next time it fills is told too.
  if (table.size() < NodeTable::kCapacity) saidFull = false;
  Clock::TimePoint wake = nextPoll;
  // Wakes at the earlier of the next poll and the first silence deadline. With the next poll at 11
  // s and a node last heard at 0.5 s, that is 10.5 s.
  for (const ArtNetNode& node : table.all()) {
    wake = std::min(wake, node.heard + NodeTable::kSilenceLimit);
  }
  return wake;
}

void NodeDiscovery::received(std::span<const std::uint8_t> datagram, const Ipv4Endpoint& from,
                             Clock::TimePoint now) {
  // Whatever parses to neither a reply nor a poll is ignored.
  const ReceivedPacket packet = parseArtNet(datagram);
  if (const auto* reply = std::get_if<NodeReply>(&packet)) {
    heard(*reply, now);
  } else if (const auto* request = std::get_if<PollRequest>(&packet)) {
    answer(*request, from, now);
  }
}

void NodeDiscovery::answer(const PollRequest& request, const Ipv4Endpoint& from,
                           Clock::TimePoint now) {
  // The address is checked against all of this machine's interfaces, and only the port against
  // ownEndpoint. Polls from Art-Net's port do not match and are answered, even from this machine.
  if (from.port != kArtNetPort && from.port == ownEndpoint.port &&
      isOwnAddress(setup.interfaces, from.address)) {
    return;
  }
  // A new window opens with the first poll that comes a second or more after the last one opened.
  // Polls beyond the limit are dropped, not queued. The count is of polls, not packets: one
  // answered poll may send several replies.
  if (now - answerWindow >= seconds(1)) {
    answerWindow = now;
    answersInWindow = 0;
  }
  if (answersInWindow >= kAnswersPerSecond) return;
  ++answersInWindow;
  const Ipv4Interface* local = interfaceReaching(setup.interfaces, from.address);
  if (local == nullptr) local = anyInterface(setup.interfaces);
  const ControllerIdentity identity{local != nullptr ? local->address : 0, setup.longName,
                                    setup.firmwareVersion, setup.refreshRate};
  // Without a broadcast address on the poller's network, the poller's own address takes its place,
  // so answerDestination then yields a unicast answer.
  const Ipv4Address broadcast =
      local != nullptr && local->broadcasts && local->reaches(from.address) ? local->broadcast()
                                                                            : from.address;
  const Ipv4Endpoint to = answerDestination(from, broadcast);
  replies.answer(request, identity, answers);
  for (const ArtPollReplyPacket& reply : answers) out.sendTo(to, bytesOf(reply));
}

// A point-to-point link, or an address of its own (/32), has no broadcast address to name.
bool NodeDiscovery::namesOurBroadcast(Ipv4Address address) const {
  return std::any_of(setup.interfaces.begin(), setup.interfaces.end(), [&](const Ipv4Interface& i) {
    return i.broadcasts && i.netmask != 0xFFFFFFFF && i.broadcast() == address;
  });
}

void NodeDiscovery::heard(const NodeReply& reply, Clock::TimePoint now) {
  // A reply that names a broadcast address would have every frame broadcast.
  if (namesOurBroadcast(reply.address)) return;
  ArtNetNode node;
  // The cases that break have changed the table and go on to updateRoutes; those that return leave
  // the routes as they are. node is filled in each case that reads it.
  switch (table.heard(reply, now, &node)) {
    case NodeNews::found:
      news.push_back("found " + nodeText(node) + ": " + describeOutputs(node) + sendingText(node));
      break;
    case NodeNews::changed:
      news.push_back(nodeText(node) + " changed: " + describeOutputs(node) + sendingText(node));
      break;
    case NodeNews::stopped:
      news.push_back(nodeText(node) + " outputs no Port-Address now; dmxout sends it nothing");
      break;
    case NodeNews::tableFull:
      // Told once, not for every reply turned away, until tick finds room again.
      if (!saidFull) {
        news.push_back("the table of Art-Net nodes is full (" +
                       std::to_string(NodeTable::kCapacity) +
                       "): further nodes are ignored until one of those known has not answered "
                       "for " +
                       std::to_string(NodeTable::kSilenceLimit.count()) + " s");
      }
      saidFull = true;
      return;
    case NodeNews::refreshed:
    case NodeNews::notANode: return;
  }
  updateRoutes();
}

// "; sending it Port-Address 289", or that it gets nothing.
std::string NodeDiscovery::sendingText(const ArtNetNode& node) const {
  std::vector<std::uint32_t> sent;
  for (const std::uint16_t portAddress : node.outputPortAddresses()) {
    if (std::find(setup.portAddresses.begin(), setup.portAddresses.end(), portAddress) !=
        setup.portAddresses.end()) {
      sent.push_back(portAddress);
    }
  }
  if (sent.empty()) return "; dmxout sends none of them";
  return "; sending it " + namedNumbers(sent, "Port-Address", "Port-Addresses");
}

// Entry i belongs to setup.portAddresses[i]. All routes are rebuilt and flagged even if they come
// out the same, as when a node has only changed its name.
void NodeDiscovery::updateRoutes() {
  for (std::size_t i = 0; i < setup.portAddresses.size(); ++i) {
    table.addressesOutputting(static_cast<std::uint16_t>(setup.portAddresses[i]), nodeRoutes[i]);
  }
  changed = true;
}
