#include <gtest/gtest.h>

#include <map>

#include "tools/dmxout/destinations.h"

namespace {

// Names and interfaces as a test machine knows them.
class KnownNetwork final : public NetworkLookup {
 public:
  Resolved resolve(const std::string& name) override {
    if (const auto address = parseIpv4(name)) return {address, {}};
    if (name == "fe80::1") return {std::nullopt, "is not IPv4"};
    const auto found = names.find(name);
    if (found == names.end()) return {std::nullopt, "does not resolve"};
    return {found->second, {}};
  }
  bool isLocal(Ipv4Address address) override { return address == 0x0A000001; }
  // 10.0.0.0/24 is a network of the machine.
  bool isBroadcast(Ipv4Address address) override {
    return address == kLimitedBroadcast || address == 0x0A0000FF;
  }

  std::map<std::string, Ipv4Address> names{{"node", 0x0A000014}, {"everyone", 0x0A0000FF}};
};

DestinationPlan plan(const std::vector<std::string_view>& args) {
  const ParsedOptions parsed = parseOptions(args);
  EXPECT_TRUE(parsed.options.has_value()) << parsed.error;
  KnownNetwork network;
  return planDestinations(parsed.options.value_or(Options{}), network);
}

}  // namespace

// Art-Net nodes may be reached by a broadcast address; sACN receivers may not (below).
TEST(DestinationPlan, NamesEveryDestinationWithItsUniverseAndAddress) {
  const DestinationPlan made =
      plan({"--ola", "--artnet", "node", "--artnet", "10.0.0.255", "--sacn", "--sacn", "10.0.0.30",
            "--universe", "5", "--artnet-universe", "4", "--interface", "10.0.0.1"});
  ASSERT_EQ(made.error, "");
  const std::vector<PlannedDestination> expected = {
      {DestinationKind::ola, {5}, std::nullopt},  {DestinationKind::artNet, {4}, 0x0A000014},
      {DestinationKind::artNet, {4}, 0x0A0000FF}, {DestinationKind::sacn, {5}, std::nullopt},
      {DestinationKind::sacn, {5}, 0x0A00001E},
  };
  EXPECT_EQ(made.destinations, expected);
  EXPECT_EQ(made.multicastInterface, 0x0A000001U);
}

TEST(DestinationPlan, GivesEveryDestinationANumberForEachUniverseOfTheList) {
  const DestinationPlan made = plan({"--ola", "--artnet", "node", "--sacn", "10.0.0.30",
                                     "--universes", "2,4-5", "--artnet-universe", "0"});
  ASSERT_EQ(made.error, "");
  const std::vector<PlannedDestination> expected = {
      {DestinationKind::ola, {2, 4, 5}, std::nullopt},
      {DestinationKind::artNet, {0, 2, 3}, 0x0A000014},
      {DestinationKind::sacn, {2, 4, 5}, 0x0A00001E},
  };
  EXPECT_EQ(made.destinations, expected);
}

TEST(DestinationPlan, TakesADestinationNamedTwiceOnce) {
  const DestinationPlan made =
      plan({"--artnet", "node", "--artnet", "10.0.0.20", "--sacn", "--sacn"});
  ASSERT_EQ(made.error, "");
  EXPECT_EQ(made.destinations.size(), 2U);
}

TEST(DestinationPlan, RefusesNamesAndInterfacesItCannotUse) {
  const std::pair<std::vector<std::string_view>, std::string> cases[] = {
      {{"--artnet", "nowhere"}, "--artnet: 'nowhere' does not resolve"},
      {{"--sacn", "fe80::1"}, "--sacn: 'fe80::1' is not IPv4"},
      {{"--sacn", "--interface", "10.0.0.2"},
       "--interface: 10.0.0.2 is not the address of an interface of this machine"},
      {{"--sacn", "10.0.0.255"},
       "--sacn: '10.0.0.255' is a broadcast address; sACN goes by multicast (--sacn without an "
       "address) or to a receiver's own address"},
      {{"--sacn", "10.0.0.30", "--sacn", "everyone"},
       "--sacn: 'everyone' is a broadcast address; sACN goes by multicast (--sacn without an "
       "address) or to a receiver's own address"},
      {{"--sacn", "255.255.255.255"},
       "--sacn: '255.255.255.255' is a broadcast address; sACN goes by multicast (--sacn without "
       "an address) or to a receiver's own address"},
  };
  for (const auto& [args, error] : cases) {
    const DestinationPlan made = plan(args);
    EXPECT_EQ(made.error, error);
    EXPECT_TRUE(made.destinations.empty());
  }
}
