// libFuzzer harness for what dmxout does with the datagrams that arrive on its Art-Net port: every
// one goes through parseArtNet, each reply into one node table, each poll into the controller's
// answer. An input is a run of datagrams, each led by three bytes:
//
//   byte 0     bits 6-0: how far the clock moves first, in tenths of a second (up to 12.7 s, past
//              the table's 10 s of silence); bit 7: the datagram comes as a flood, 1,100 times,
//              its address field counting up from the one it names, as from 1,100 senders
//   bytes 1-2  the datagram's length, low byte first (cut to what is left of the input)
//
// Besides what AddressSanitizer and UndefinedBehaviorSanitizer catch, every step is checked for
// what would reach the network or the user: a node taken from a datagram has the address the
// datagram named, a unicast address; the table never holds more than its capacity; every node in
// it has at most four Port-Addresses, ascending, of 15 bits, and a printable, terminated name; the
// addresses named as outputting a Port-Address are nodes of the table that output it; and a
// poll's answer has at most one reply per group of the controller's ports.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <variant>
#include <vector>

#include "tools/dmxout/artnet/controller_replies.h"
#include "tools/dmxout/artnet/node_table.h"
#include "tools/dmxout/artnet/received_packet.h"

namespace {

constexpr std::size_t kFloodSenders = 1100;
constexpr std::size_t kRecordHead = 3;
constexpr std::size_t kAddressAt = offsetof(ArtPollReplyPacket, ip);
// The controller's ports: three replies' worth (two sub-nets, five in the first).
constexpr std::uint32_t kControllerPorts[] = {0, 1, 2, 3, 4, 0x123};
constexpr std::size_t kControllerReplies = 3;

[[noreturn]] void finding(const char* what) {
  (void)std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

void check(bool holds, const char* what) {
  if (!holds) finding(what);
}

Ipv4Address namedAddress(const std::vector<std::uint8_t>& datagram) {
  return (static_cast<Ipv4Address>(datagram[kAddressAt]) << 24) |
         (static_cast<Ipv4Address>(datagram[kAddressAt + 1]) << 16) |
         (static_cast<Ipv4Address>(datagram[kAddressAt + 2]) << 8) | datagram[kAddressAt + 3];
}

void checkNode(const ArtNetNode& node) {
  check(isNodeAddress(node.address), "a node at an address frames may not go to");
  check(node.outputCount >= 1 && node.outputCount <= kMaxReplyPorts, "a node's port count");
  const auto ports = node.outputPortAddresses();
  check(std::adjacent_find(ports.begin(), ports.end(), std::greater_equal<>()) == ports.end(),
        "a node's Port-Addresses are not ascending and each once");
  check(ports.back() <= kMaxArtNetPortAddress, "a Port-Address beyond 15 bits");
  const auto end = std::find(node.shortName.begin(), node.shortName.end(), '\0');
  check(end != node.shortName.end(), "a name without its terminator");
  check(std::all_of(node.shortName.begin(), end, [](char c) { return c >= 0x20 && c < 0x7F; }),
        "a name with a character that is not printable");
}

class Receiver {
 public:
  // lookUp: ask the table which addresses output the reply's Port-Addresses too (it looks at
  // every node, so a flood asks only after its last datagram).
  void take(const std::vector<std::uint8_t>& datagram, bool lookUp) {
    const ReceivedPacket packet = parseArtNet(datagram);
    if (const auto* reply = std::get_if<NodeReply>(&packet)) {
      check(reply->address == namedAddress(datagram), "a node at an address no reply named");
      (void)table.heard(*reply, now);
      check(table.size() <= NodeTable::kCapacity, "the node table grew past its capacity");
      if (lookUp) checkOutputs(reply->outputPortAddresses());
    } else if (const auto* request = std::get_if<PollRequest>(&packet)) {
      check(request->top <= kMaxArtNetPortAddress && request->bottom <= kMaxArtNetPortAddress,
            "a target range beyond 15 bits");
      replies.answer(*request, {0x0A000001, "dmxout", 0x0100, 44}, answer);
      check(answer.size() <= kControllerReplies, "more replies than the controller has groups");
    }
  }

  void advance(unsigned tenths) {
    now += std::chrono::milliseconds(100) * tenths;
    table.dropSilent(now, dropped);
    for (const ArtNetNode& node : table.all()) {
      checkNode(node);
      check(now - node.heard < NodeTable::kSilenceLimit, "a node kept past its silence");
    }
  }

 private:
  // The table is sorted by address, as are the addresses it names.
  void checkOutputs(std::span<const std::uint16_t> portAddresses) {
    const auto nodes = table.all();
    const auto byAddress = [](const ArtNetNode& node, Ipv4Address address) {
      return node.address < address;
    };
    for (const std::uint16_t portAddress : portAddresses) {
      table.addressesOutputting(portAddress, addresses);
      for (const Ipv4Address address : addresses) {
        bool held = false;
        for (auto node = std::lower_bound(nodes.begin(), nodes.end(), address, byAddress);
             node != nodes.end() && node->address == address; ++node) {
          const auto ports = node->outputPortAddresses();
          held |= std::find(ports.begin(), ports.end(), portAddress) != ports.end();
        }
        check(held, "an address named for a Port-Address no node of it outputs");
      }
    }
  }

  NodeTable table;
  ControllerReplies replies{kControllerPorts};
  std::vector<ArtPollReplyPacket> answer;
  std::vector<ArtNetNode> dropped;
  std::vector<Ipv4Address> addresses;
  Clock::TimePoint now{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Receiver receiver;
  std::vector<std::uint8_t> datagram;
  while (size >= kRecordHead) {
    const std::uint8_t control = data[0];
    const std::size_t length = std::min<std::size_t>(data[1] | (data[2] << 8), size - kRecordHead);
    datagram.assign(data + kRecordHead, data + kRecordHead + length);
    data += kRecordHead + length;
    size -= kRecordHead + length;
    receiver.advance(control & 0x7FU);
    const bool flood = (control & 0x80U) != 0 && datagram.size() >= kAddressAt + 4;
    const Ipv4Address first = flood ? namedAddress(datagram) : 0;
    const std::size_t copies = flood ? kFloodSenders : 1;
    for (std::size_t i = 0; i < copies; ++i) {
      if (flood) {
        const auto address = static_cast<Ipv4Address>(first + i);
        for (int b = 0; b < 4; ++b) {
          datagram[kAddressAt + b] = static_cast<std::uint8_t>(address >> (24 - 8 * b));
        }
      }
      receiver.take(datagram, i + 1 == copies);
    }
  }
  return 0;
}
