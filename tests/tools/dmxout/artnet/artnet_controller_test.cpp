/*
 * Checks the choice of ArtSync targets against a fixed set of interfaces, and the bounded queue of
 * lines waiting to be said. The target cases go through addressesOf, which also demands port 6454
 * of each endpoint. The queue test is one sequence: overfill, drain, then use again.
 */
#include <gtest/gtest.h>

#include "tools/dmxout/artnet/artnet_controller.h"

namespace {

const std::vector<Ipv4Interface> kInterfaces = {
    {0x7F000001, 0xFF000000, true, false},
    {0xC6120001, 0xFFFFFF00, false, true},  // 198.18.0.1/24
    {0x0A000001, 0xFF000000, false, true},  // 10.0.0.1/8
};

std::vector<Ipv4Address> addressesOf(const std::vector<Ipv4Endpoint>& endpoints) {
  std::vector<Ipv4Address> addresses;
  for (const Ipv4Endpoint& endpoint : endpoints) {
    EXPECT_EQ(endpoint.port, 6454);
    addresses.push_back(endpoint.address);
  }
  return addresses;
}

}  // namespace

TEST(ArtSyncTargets, AreTheBroadcastAddressOfEachNetworkOfTheDestinationsOnce) {
  // 0xC6120002 under the netmask 0xFFFFFF00 gives the target 0xC61200FF, and three destinations of
  // that network still give one target. The vectors are compared in order.
  const std::pair<std::vector<Ipv4Address>, std::vector<Ipv4Address>> cases[] = {
      {{}, {}},
      {{0xC6120002}, {0xC61200FF}},
      {{0xC6120002, 0xC6120003, 0xC61200FF}, {0xC61200FF}},
      {{0x0A000014, 0xC6120002}, {0x0AFFFFFF, 0xC61200FF}},
      // A node on no network of this machine gets its ArtSync unicast.
      {{0x02000001, 0xC6120002, 0x02000001}, {0x02000001, 0xC61200FF}},
  };
  for (const auto& [destinations, targets] : cases) {
    EXPECT_EQ(addressesOf(artSyncTargets(destinations, kInterfaces)), targets);
  }
}

TEST(WaitingLines, HoldAFixedNumberAndSayHowManyMoreCameOnceTheyAreSaid) {
  WaitingLines lines;
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(lines.pop());
  for (int i = 0; i < 100000; ++i) lines.push("line " + std::to_string(i));
  for (std::size_t i = 0; i < WaitingLines::kCapacity; ++i) {
    EXPECT_EQ(lines.pop(), "line " + std::to_string(i));
  }
  EXPECT_FALSE(lines.empty());
  // Lines past kCapacity are only counted; the count comes out as one last line, after the lines
  // held.
  EXPECT_EQ(lines.pop(),
            std::to_string(100000 - WaitingLines::kCapacity) +
                " more lines about Art-Net nodes were left out: they came faster than they can "
                "be said");
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(lines.pop());
  lines.push("after");
  EXPECT_EQ(lines.pop(), "after");
}
