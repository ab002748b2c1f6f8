/*
 * Splits the sent Port-Addresses into replies once, at construction, and then answers each poll
 * from that fixed split. replyStarts holds the index at which each reply's ports begin, and a
 * reply ends where the next one starts.
 */
#include "tools/dmxout/artnet/controller_replies.h"

#include <algorithm>

namespace {

// The net and sub-net of a Port-Address, which the ports of one reply share.
unsigned group(std::uint16_t portAddress) { return portAddress >> 4; }

}  // namespace

ControllerReplies::ControllerReplies(std::span<const std::uint32_t> sentPortAddresses) {
  for (const std::uint32_t portAddress : sentPortAddresses) {
    portAddresses.push_back(static_cast<std::uint16_t>(portAddress & kMaxArtNetPortAddress));
  }
  // Sorting brings the ports of one net and sub-net together, which the split below needs as it
  // compares neighbours only; unique also needs sorted input.
  std::sort(portAddresses.begin(), portAddresses.end());
  portAddresses.erase(std::unique(portAddresses.begin(), portAddresses.end()), portAddresses.end());
  // A controller that sends nothing still answers, with a reply without ports.
  replyStarts.push_back(0);
  // Port-Addresses 1, 2, 3, 4, 5 and 17 give starts 0, 4 and 5: the first reply is full after
  // four, and 17 lies in another sub-net.
  for (std::size_t i = 1; i < portAddresses.size(); ++i) {
    const bool full = i - replyStarts.back() == kMaxReplyPorts;
    if (full || group(portAddresses[i]) != group(portAddresses[i - 1])) replyStarts.push_back(i);
  }
}

void ControllerReplies::answer(const PollRequest& request, const ControllerIdentity& identity,
                               std::vector<ArtPollReplyPacket>& out) {
  out.clear();
  for (std::size_t reply = 0; reply < replyStarts.size(); ++reply) {
    const std::size_t end =
        reply + 1 < replyStarts.size() ? replyStarts[reply + 1] : portAddresses.size();
    const std::span<const std::uint16_t> ports(portAddresses.data() + replyStarts[reply],
                                               end - replyStarts[reply]);
    // A reply without ports passes only when the poll is not targeted, since any_of over nothing
    // is false.
    const bool asked = !request.targeted || std::any_of(ports.begin(), ports.end(), [&](auto p) {
      return p >= request.bottom && p <= request.top;
    });
    if (!asked) continue;
    out.emplace_back();
    // The bind index is the place in the whole split, so a reply keeps its number when a targeted
    // poll skips those before it.
    encodeControllerReply(out.back(), identity, ports, static_cast<std::uint8_t>(reply + 1),
                          sent++);
  }
}

Ipv4Endpoint answerDestination(const Ipv4Endpoint& poller, Ipv4Address broadcast) noexcept {
  if (poller.port == kArtNetPort) return {broadcast, kArtNetPort};
  return poller;
}
