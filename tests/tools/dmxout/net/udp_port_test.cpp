// The receiving side of the network layer on this machine's loopback interface, on ports the
// system picks: datagrams in and out, the waiter, and how a protocol's port is taken when it is
// free and when another program holds it. Runs on Linux and, under Wine, on Windows.

#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "tools/dmxout/net/port_claim.h"
#include "tools/dmxout/net/udp_port.h"

namespace {

using std::chrono::milliseconds;

// The loopback address as a number with its first byte highest, the form in which the endpoints
// and interfaces below take theirs.
constexpr Ipv4Address kLoopback = 0x7F000001;
// The last address of the loopback network: 0x7F000001 with the bits outside the mask 0xFF000000
// set.
constexpr Ipv4Address kLoopbackBroadcast = 0x7FFFFFFF;

// A port number nobody holds now: one the system picks, given back at once.
std::uint16_t freePort() {
  // Port 0 asks the system to pick. The probe's socket goes with it on return, so the number is
  // merely likely to be free still when the caller binds it.
  UdpPort probe;
  EXPECT_EQ(probe.bind({kLoopback, 0}, PortSharing::first), 0);
  return probe.local().value_or(Ipv4Endpoint{}).port;
}

// Gives a braced list a type to compare and send. Its parentheses also keep the list's commas from
// splitting the arguments of the gtest macros.
std::vector<std::uint8_t> bytes(std::initializer_list<std::uint8_t> list) { return list; }

// Waits for a datagram on port (at most a second: it is on its way already) and takes it.
std::optional<std::vector<std::uint8_t>> nextDatagram(UdpPort& port, Ipv4Endpoint* from = nullptr) {
  PortWaiter waiter;
  UdpPort* const ports[] = {&port};
  // A timeout gives an empty answer, so a lost datagram fails the caller's comparison instead of
  // hanging the test.
  if (waiter.wait(ports, milliseconds(1000)) != PortWaiter::Outcome::datagram) return std::nullopt;
  std::array<std::uint8_t, 64> buffer{};
  const auto got = port.receive(buffer);
  if (!got) return std::nullopt;
  if (from != nullptr) *from = got->from;
  // Just the bytes received count; the rest of the buffer is still zeros.
  return std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + got->bytes);
}

// Two sockets on loopback ports of the system's choosing, so that tests running side by side do
// not compete for a fixed number.
class Ports : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(network.error(), 0);
    ASSERT_EQ(receiver.bind({kLoopback, 0}, PortSharing::first), 0);
    ASSERT_EQ(sender.bind({kLoopback, 0}, PortSharing::first), 0);
    // Port 0 was asked for, so the real number is known only after the bind.
    to = *receiver.local();
  }

  // Declared before the sockets, so it is constructed first and destroyed after they are.
  NetworkLibrary network;
  UdpPort receiver;
  UdpPort sender;
  Ipv4Endpoint to;
};

}  // namespace

TEST_F(Ports, CarryADatagramWithTheEndpointItCameFrom) {
  ASSERT_EQ(sender.sendTo(to, bytes({1, 2, 3})), 0);
  Ipv4Endpoint from;
  EXPECT_EQ(nextDatagram(receiver, &from), bytes({1, 2, 3}));
  EXPECT_EQ(from.address, kLoopback);
  EXPECT_EQ(from.port, sender.local()->port);
}

TEST_F(Ports, TakeNothingWhenNothingHasArrivedAndCutWhatIsLongerThanTheBuffer) {
  std::array<std::uint8_t, 2> small{};
  // With nothing queued, receive answers empty at once rather than waiting.
  EXPECT_FALSE(receiver.receive(small));
  ASSERT_EQ(sender.sendTo(to, bytes({1, 2, 3, 4})), 0);
  PortWaiter waiter;
  UdpPort* const ports[] = {&receiver};
  ASSERT_EQ(waiter.wait(ports, milliseconds(1000)), PortWaiter::Outcome::datagram);
  const auto got = receiver.receive(small);
  ASSERT_TRUE(got);
  // Four bytes were sent into a buffer of two: the count is what was stored, not the datagram's
  // length.
  EXPECT_EQ(got->bytes, 2U);
  EXPECT_EQ(small[1], 2);
  EXPECT_FALSE(receiver.receive(small)) << "the rest of a datagram is no datagram";
}

TEST_F(Ports, WaitUntilADatagramOnAnyOfThemOrTheTimeout) {
  UdpPort other;
  ASSERT_EQ(other.bind({kLoopback, 0}, PortSharing::first), 0);
  PortWaiter waiter;
  ASSERT_EQ(waiter.error(), 0);
  UdpPort* const ports[] = {&receiver, &other};
  EXPECT_EQ(waiter.wait(ports, milliseconds(20)), PortWaiter::Outcome::timeout);

  ASSERT_EQ(sender.sendTo(*other.local(), bytes({9})), 0);
  EXPECT_EQ(waiter.wait(ports, milliseconds(1000)), PortWaiter::Outcome::datagram);
  std::array<std::uint8_t, 4> buffer{};
  // The wait tells that a datagram is there, not on which port, so its user has to try each port
  // and accept an empty answer.
  EXPECT_FALSE(receiver.receive(buffer));
  EXPECT_TRUE(other.receive(buffer));
}

TEST_F(Ports, WaitEndsWhenWokenFromAnotherThreadOrBefore) {
  PortWaiter waiter;
  UdpPort* const ports[] = {&receiver};
  // Nobody waits yet: the wake-up has to be kept for the next wait, or one that comes just before
  // a wait would be lost.
  waiter.wake();
  EXPECT_EQ(waiter.wait(ports, milliseconds(30000)), PortWaiter::Outcome::woken);
  // With a timeout of 0 this looks without waiting, and would say woken if the first wait had left
  // the wake-up standing.
  EXPECT_EQ(waiter.wait(ports, milliseconds(0)), PortWaiter::Outcome::timeout)
      << "one wake-up ends one wait";

  // 30 s: a wait that is not woken fails the test by its outcome, however long it takes.
  std::thread waker([&] {
    std::this_thread::sleep_for(milliseconds(50));
    waiter.wake();
  });
  // EXPECT rather than ASSERT: returning here would destroy a thread not yet joined, which ends
  // the whole program.
  EXPECT_EQ(waiter.wait(ports, milliseconds(30000)), PortWaiter::Outcome::woken);
  waker.join();
}

TEST_F(Ports, AreRefusedWhileAnotherSocketHoldsThePort) {
  UdpPort second;
  EXPECT_EQ(second.bind(to, PortSharing::first), addressInUse());
  // A refused bind must leave no half-open socket behind.
  EXPECT_FALSE(second.isOpen());
}

TEST_F(Ports, AreNotBoundBesideAHolderOnAnAddressThatIsNoBroadcastOne) {
  UdpPort beside;
  // Sharing is meant for broadcast addresses. This is a plain host address, so the answer is an
  // error of its own, not the one for a port in use.
  EXPECT_EQ(beside.bind(to, PortSharing::besideHolder), cannotShareBeside());
}

TEST(PortClaim, TakesAFreePortOnEveryAddressAndSendsFromIt) {
  const NetworkLibrary network;
  const std::uint16_t port = freePort();
  const Ipv4Address broadcasts[] = {kLoopbackBroadcast};
  const PortClaim claim = claimPort(port, broadcasts, "Art-Net");

  EXPECT_TRUE(claim.hearsPort);
  EXPECT_EQ(claim.line, "");
  EXPECT_TRUE(claim.listeners.empty());
  ASSERT_TRUE(claim.sender->local());
  EXPECT_EQ(claim.sender->local()->port, port);
  // One socket both sends and hears when the port was free, so there are no extra listeners and
  // nothing to report.
  EXPECT_EQ(claim.ports().size(), 1U);

  UdpPort peer;
  ASSERT_EQ(peer.bind({kLoopback, 0}, PortSharing::first), 0);
  ASSERT_EQ(peer.sendTo({kLoopback, port}, bytes({7})), 0);
  EXPECT_EQ(nextDatagram(*claim.sender), bytes({7}));
}

#ifdef _WIN32
TEST(PortClaim, SendsFromAnotherPortAndSaysWhyWhenAnotherProgramHoldsIt) {
  const NetworkLibrary network;
  UdpPort holder;
  // Address 0 stands for every local address, so the holder has the port on each of them.
  ASSERT_EQ(holder.bind({0, 0}, PortSharing::first), 0);
  const std::uint16_t port = holder.local()->port;
  const Ipv4Address broadcasts[] = {kLoopbackBroadcast};
  const PortClaim claim = claimPort(port, broadcasts, "Art-Net");

  EXPECT_FALSE(claim.hearsPort);
  EXPECT_TRUE(claim.listeners.empty());
  ASSERT_TRUE(claim.sender->local());
  EXPECT_NE(claim.sender->local()->port, port);
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(
      claim.line.rfind("UDP port " + std::to_string(port) + " is held by another program (", 0), 0U)
      << claim.line;
  // The reason inside the parentheses is left unchecked; the text is compared again from the
  // closing one.
  EXPECT_NE(claim.line.find("), and this system cannot share it without taking that program's "
                            "packets: Art-Net sent to the port is not heard; sending from port " +
                            std::to_string(claim.sender->local()->port)),
            std::string::npos)
      << claim.line;
}
#endif

TEST(Interfaces, KnowTheirBroadcastAddressAndNetwork) {
  const Ipv4Interface veth{0xC6120002, 0xFFFFFF00, false, true};
  // The host bits all set: under the mask 0xFFFFFF00, 0xC6120002 becomes 0xC61200FF. 0xC6120063
  // shares the upper 24 bits and is reached; 0xC6120163 differs in the third byte and is not.
  EXPECT_EQ(veth.broadcast(), 0xC61200FFU);
  EXPECT_TRUE(veth.reaches(0xC6120063));
  EXPECT_FALSE(veth.reaches(0xC6120163));
  const Ipv4Interface link{0x0A000001, 0xFFFFFFFF, false, false};
  // A mask of 32 bits leaves no host bits to set, so the broadcast address is the interface's own.
  EXPECT_EQ(link.broadcast(), 0x0A000001U);
}

TEST(Interfaces, AreListedWithTheLoopbackOneMarked) {
  const NetworkLibrary network;
  const auto interfaces = listInterfaces();
  const auto loopback = std::find_if(interfaces.begin(), interfaces.end(),
                                     [](const Ipv4Interface& i) { return i.address == kLoopback; });
  // ASSERT, because the lines after it dereference the iterator.
  ASSERT_NE(loopback, interfaces.end());
  EXPECT_TRUE(loopback->loopback);
  EXPECT_EQ(loopback->netmask, 0xFF000000U);
}
