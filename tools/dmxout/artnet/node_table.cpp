/*
 * Holds the nodes in one vector sorted by address, then bind index, so that a reply finds its
 * entry by binary search and the entries of one device are neighbours. heard adds, updates or
 * removes the entry a reply concerns, and dropSilent removes those whose time has run out.
 * addressesOutputting relies on the order to name each address once.
 */
#include "tools/dmxout/artnet/node_table.h"

#include <algorithm>

namespace {

// Must order exactly as the table is sorted, or lower_bound would miss held nodes and insert them
// twice.
bool before(const ArtNetNode& node, const NodeReply& reply) {
  return node.address != reply.address ? node.address < reply.address
                                       : node.bindIndex < reply.bindIndex;
}

// The time heard is left out, so a repeated reply counts as refreshed. The output arrays are
// compared whole, entries past outputCount included.
bool sameAs(const ArtNetNode& node, const NodeReply& reply) {
  return node.shortName == reply.shortName && node.outputCount == reply.outputCount &&
         node.outputs == reply.outputs;
}

void take(ArtNetNode& node, const NodeReply& reply, Clock::TimePoint now) {
  node.address = reply.address;
  node.bindIndex = reply.bindIndex;
  node.shortName = reply.shortName;
  node.outputCount = reply.outputCount;
  node.outputs = reply.outputs;
  node.heard = now;
}

}  // namespace

// Since heard refuses new nodes at kCapacity, an insert never reallocates.
NodeTable::NodeTable() { nodes.reserve(kCapacity); }

NodeNews NodeTable::heard(const NodeReply& reply, Clock::TimePoint now, ArtNetNode* node) {
  const auto at = std::lower_bound(nodes.begin(), nodes.end(), reply, before);
  const bool held =
      at != nodes.end() && at->address == reply.address && at->bindIndex == reply.bindIndex;
  // Comes before the capacity check, so a node can leave a full table. Its last state is copied
  // out before erase invalidates the entry.
  if (reply.outputCount == 0) {
    if (!held) return NodeNews::notANode;
    if (node != nullptr) *node = *at;
    nodes.erase(at);
    return NodeNews::stopped;
  }
  if (held) {
    // Compared before take overwrites the old state.
    const bool same = sameAs(*at, reply);
    take(*at, reply, now);
    if (node != nullptr) *node = *at;
    return same ? NodeNews::refreshed : NodeNews::changed;
  }
  // Reached only by new nodes: those already held are still refreshed when the table is full.
  if (nodes.size() >= kCapacity) return NodeNews::tableFull;
  const auto added = nodes.insert(at, ArtNetNode{});
  take(*added, reply, now);
  if (node != nullptr) *node = *added;
  return NodeNews::found;
}

void NodeTable::dropSilent(Clock::TimePoint now, std::vector<ArtNetNode>& dropped) {
  dropped.clear();
  // The limit itself counts as silent: a node heard at 0 s goes at 10 s. NodeDiscovery::tick asks
  // to be woken at just that moment, and with a plain greater-than it would find nothing to drop
  // then.
  const auto silent = [&](const ArtNetNode& node) { return now - node.heard >= kSilenceLimit; };
  // Copied before erase_if, which overwrites the removed entries.
  std::copy_if(nodes.begin(), nodes.end(), std::back_inserter(dropped), silent);
  std::erase_if(nodes, silent);
}

void NodeTable::addressesOutputting(std::uint16_t portAddress,
                                    std::vector<Ipv4Address>& out) const {
  out.clear();
  for (const ArtNetNode& node : nodes) {
    const auto ports = node.outputPortAddresses();
    const bool outputs = std::find(ports.begin(), ports.end(), portAddress) != ports.end();
    // Sorted by address: a device's replies lie side by side.
    if (outputs && (out.empty() || out.back() != node.address)) out.push_back(node.address);
  }
}

std::string describeNodeName(const ArtNetNode& node) {
  // The name is read up to its first zero byte, so the array must contain one.
  std::string text =
      "\"" + std::string(node.shortName.data()) + "\" at " + formatIpv4(node.address);
  // Both 0 and 1 go unmentioned.
  if (node.bindIndex > 1) text += " (bind index " + std::to_string(node.bindIndex) + ")";
  return text;
}

std::string describeOutputs(const ArtNetNode& node) {
  std::string text = node.outputCount == 1 ? "Port-Address " : "Port-Addresses ";
  for (std::size_t i = 0; i < node.outputCount; ++i) {
    const unsigned portAddress = node.outputs[i];
    if (i > 0) text += ", ";
    text += std::to_string(portAddress) + " (" + std::to_string(portAddress >> 8) + ":" +
            std::to_string((portAddress >> 4) & 0x0F) + ":" + std::to_string(portAddress & 0x0F) +
            ")";
  }
  return text;
}

std::string describeNode(const ArtNetNode& node) {
  return describeNodeName(node) + ": " + describeOutputs(node);
}
