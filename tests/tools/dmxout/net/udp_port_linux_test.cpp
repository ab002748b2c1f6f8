// How a protocol's port is taken on Linux when another program holds it, as olad holds Art-Net's:
// on the loopback interface, whose broadcast address is 127.255.255.255, on ports the system picks.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

#include "tools/dmxout/net/port_claim.h"

namespace {

using std::chrono::milliseconds;

constexpr Ipv4Address kLoopback = 0x7F000001;
constexpr Ipv4Address kLoopbackBroadcast = 0x7FFFFFFF;

std::vector<std::uint8_t> bytes(std::initializer_list<std::uint8_t> list) { return list; }

// What has arrived on port within the time, datagram by datagram.
std::vector<std::vector<std::uint8_t>> arrived(UdpPort& port, milliseconds within) {
  std::vector<std::vector<std::uint8_t>> datagrams;
  PortWaiter waiter;
  UdpPort* const ports[] = {&port};
  // One deadline covers the whole collection: each wait gets only the time that is left, so a
  // steady stream cannot prolong it.
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (waiter.wait(ports, std::chrono::duration_cast<milliseconds>(
                                deadline - std::chrono::steady_clock::now())) ==
         PortWaiter::Outcome::datagram) {
    // Takes everything queued before waiting again. Only the first got->bytes bytes belong to the
    // datagram; the rest of the buffer is padding.
    std::array<std::uint8_t, 64> buffer{};
    while (const auto got = port.receive(buffer)) {
      datagrams.emplace_back(buffer.begin(), buffer.begin() + got->bytes);
    }
  }
  return datagrams;
}

// A program that holds a port on every address, as olad does: sharing it, or alone.
class Holder {
 public:
  explicit Holder(bool shares) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Linux lets two UDP sockets have overlapping addresses on one port only if both set
    // SO_REUSEADDR, and it must be set before bind.
    if (shares) (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    // The zeroed address means every interface and port 0, so the system picks a free port, which
    // getsockname then reads back.
    bound = bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
    socklen_t size = sizeof any;
    bound = bound && getsockname(fd, reinterpret_cast<sockaddr*>(&any), &size) == 0;
    port = ntohs(any.sin_port);
  }
  ~Holder() { close(fd); }
  // A copy would close the same descriptor a second time.
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  // How many datagrams have arrived, taking them.
  int taken() {
    // MSG_DONTWAIT makes recv fail once the queue is empty, which ends the count. A datagram
    // without bytes would count too.
    int count = 0;
    std::array<std::uint8_t, 64> buffer{};
    while (recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT) >= 0) ++count;
    return count;
  }

  int fd = -1;
  bool bound = false;
  std::uint16_t port = 0;
};

}  // namespace

TEST(PortClaimBesideAHolder, HearsBroadcastsBesideItAndLeavesItItsUnicast) {
  // The holder must outlive the claim's checks, since its socket is what makes the port taken.
  Holder holder(true);
  ASSERT_TRUE(holder.bound);
  const Ipv4Address broadcasts[] = {kLoopbackBroadcast};
  PortClaim claim = claimPort(holder.port, broadcasts, "Art-Net");

  ASSERT_TRUE(claim.hearsPort);
  ASSERT_EQ(claim.listeners.size(), 1U);
  // The sender has a port of its own, so that answers to it reach dmxout and not the holder.
  const std::uint16_t sendingPort = claim.sender->local()->port;
  EXPECT_NE(sendingPort, holder.port);
  EXPECT_EQ(claim.line, "UDP port " + std::to_string(holder.port) +
                            " is held by another program (Address already in use): hearing "
                            "Art-Net on 127.255.255.255:" +
                            std::to_string(holder.port) +
                            " beside it, so that it keeps its own packets, and sending from port " +
                            std::to_string(sendingPort));
  EXPECT_EQ(claim.ports().size(), 2U);

  // Plays a device on the network. Each datagram carries a different byte, so the checks below can
  // tell which of the three went where.
  UdpPort node;
  ASSERT_EQ(node.bind({kLoopback, 0}, PortSharing::first), 0);
  ASSERT_EQ(node.sendTo({kLoopback, holder.port}, bytes({1})), 0);           // to the holder
  ASSERT_EQ(node.sendTo({kLoopbackBroadcast, holder.port}, bytes({2})), 0);  // to everyone
  ASSERT_EQ(node.sendTo({kLoopback, sendingPort}, bytes({3})), 0);           // back to the sender

  // Byte 1 must be missing here: a socket bound to the broadcast address does not match a datagram
  // sent to 127.0.0.1. Byte 2 reaches both sockets, because Linux hands a broadcast to each socket
  // that matches.
  EXPECT_EQ(arrived(*claim.listeners[0], milliseconds(300)),
            std::vector<std::vector<std::uint8_t>>{bytes({2})});
  EXPECT_EQ(arrived(*claim.sender, milliseconds(100)),
            std::vector<std::vector<std::uint8_t>>{bytes({3})});
  EXPECT_EQ(holder.taken(), 2) << "the unicast datagram and the broadcast";
}

TEST(PortClaimBesideAHolder, SaysNothingIsHeardWhenTheHolderDoesNotShare) {
  // Without SO_REUSEADDR on the holder, its bind to every address also rules out the broadcast
  // address on that port. The claim is thus refused twice, and the line gives both reasons.
  Holder holder(false);
  ASSERT_TRUE(holder.bound);
  const Ipv4Address broadcasts[] = {kLoopbackBroadcast};
  const PortClaim claim = claimPort(holder.port, broadcasts, "Art-Net");

  EXPECT_FALSE(claim.hearsPort);
  EXPECT_TRUE(claim.listeners.empty());
  // Sending still works, so the sender is there and has a port to name.
  EXPECT_EQ(claim.line, "UDP port " + std::to_string(holder.port) +
                            " is held by another program (Address already in use), which does "
                            "not share it (Address already in use): Art-Net sent to the port is "
                            "not heard; sending from port " +
                            std::to_string(claim.sender->local()->port));
}

TEST(PortClaimBesideAHolder, SaysNothingIsHeardWithoutABroadcastAddress) {
  Holder holder(true);
  // The holder shares its port, so only the empty list of broadcast addresses keeps the claim from
  // listening beside it.
  const PortClaim claim = claimPort(holder.port, {}, "Art-Net");
  EXPECT_FALSE(claim.hearsPort);
  EXPECT_NE(claim.line.find("(Address already in use), and there is no broadcast address to hear "
                            "Art-Net on: Art-Net sent to the port is not heard"),
            std::string::npos)
      << claim.line;
}

TEST(PortClaimBesideAHolder, LetsAProgramThatSharesThePortBindItLater) {
  std::uint16_t port = 0;
  {
    // Finds a port that was free a moment ago: the holder closes its socket at the end of the
    // block, and the number is kept.
    const Holder gone(true);
    port = gone.port;
  }
  const PortClaim claim = claimPort(port, {}, "Art-Net");
  ASSERT_TRUE(claim.hearsPort);
  // An ordinary claim has nothing to report, so its line is empty.
  EXPECT_EQ(claim.line, "");
  // olad started after dmxout: its Art-Net plug-in binds the port, sharing it.
  for (const bool shares : {true, false}) {
    // The claim stays alive through both rounds. The sharing socket binds, which shows that the
    // claimed one shares as well; the other is refused. Each socket is closed before the next
    // round, so that the refusal comes from the claim alone.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (shares) (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0, shares);
    close(fd);
  }
}
