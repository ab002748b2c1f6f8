#include <gtest/gtest.h>

#include <algorithm>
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
  bool isLocal(Ipv4Address address) override {
    return std::any_of(known.begin(), known.end(),
                       [&](const Ipv4Interface& i) { return i.address == address; });
  }
  std::vector<Ipv4Interface> interfaces() override { return known; }
  bool isBroadcast(Ipv4Address address) override {
    return address == kLimitedBroadcast ||
           std::any_of(known.begin(), known.end(), [&](const Ipv4Interface& i) {
             return i.broadcasts && i.broadcast() == address;
           });
  }

  std::map<std::string, Ipv4Address> names{{"node", 0x0A000014}, {"everyone", 0x0AFFFFFF}};
  // A copy of the shared list, so that plan() can give one test other interfaces without changing
  // them for the next.
  std::vector<Ipv4Interface> known = kInterfaces;

  // Loopback, two networks with broadcast addresses, and a point-to-point link without.
  static inline const std::vector<Ipv4Interface> kInterfaces = {
      {0x7F000001, 0xFF000000, true, false},
      {0x0A000001, 0xFF000000, false, true},   // 10.0.0.1/8
      {0xC0A80105, 0xFFFFFF00, false, true},   // 192.168.1.5/24
      {0xAC100001, 0xFFFFFFFF, false, false},  // 172.16.0.1, point-to-point
  };
};

// Parsing is checked with EXPECT because ASSERT returns without a value and so does not compile in
// a function that returns one; after a failure the plan is made from default options. Since the
// arguments have to parse, the refusals tested below are those of planDestinations, not of
// parseOptions.
DestinationPlan plan(const std::vector<std::string_view>& args,
                     const std::vector<Ipv4Interface>& interfaces = KnownNetwork::kInterfaces) {
  const ParsedOptions parsed = parseOptions(args);
  EXPECT_TRUE(parsed.options.has_value()) << parsed.error;
  KnownNetwork network;
  network.known = interfaces;
  return planDestinations(parsed.options.value_or(Options{}), network);
}

constexpr Ipv4Address kTenBroadcast = 0x0AFFFFFF;
constexpr Ipv4Address kHomeBroadcast = 0xC0A801FF;

}  // namespace

// Art-Net nodes may be reached by a broadcast address; sACN receivers may not (below).
TEST(DestinationPlan, NamesEveryDestinationWithItsUniverseAndAddress) {
  const DestinationPlan made =
      plan({"--ola", "--artnet", "node", "--artnet", "10.255.255.255", "--sacn", "--sacn",
            "10.0.0.30", "--universe", "5", "--artnet-universe", "4", "--interface", "10.0.0.1"});
  ASSERT_EQ(made.error, "");
  // The order goes by kind, OLA before Art-Net before sACN, and within a kind by the command line.
  // --universe 5 numbers OLA and sACN, --artnet-universe 4 the Art-Net destinations. An sACN
  // destination without an address is multicast, and it is what makes --interface acceptable here.
  const std::vector<PlannedDestination> expected = {
      {DestinationKind::ola, {5}, std::nullopt},     {DestinationKind::artNet, {4}, 0x0A000014},
      {DestinationKind::artNet, {4}, kTenBroadcast}, {DestinationKind::sacn, {5}, std::nullopt},
      {DestinationKind::sacn, {5}, 0x0A00001E},
  };
  EXPECT_EQ(made.destinations, expected);
  EXPECT_EQ(made.multicastInterface, 0x0A000001U);
}

TEST(DestinationPlan, GivesEveryDestinationANumberForEachUniverseOfTheList) {
  const DestinationPlan made = plan({"--ola", "--artnet", "node", "--sacn", "10.0.0.30",
                                     "--universes", "2,4-5", "--artnet-universe", "0"});
  ASSERT_EQ(made.error, "");
  // --artnet-universe gives the number of the list's first universe, and the others keep their
  // distance from it, gaps included: universes 2, 4 and 5 become 0, 0 + (4 - 2) = 2 and 0 + (5 -
  // 2) = 3. OLA and sACN keep the numbers of the list.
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

// A multicast group given to --sacn is the universe's own group, sent as multicast: with the
// multicast options, and with discovery to the discovery group.
TEST(DestinationPlan, TakesTheUniversesGroupAsSacnMulticast) {
  struct Case {
    std::vector<std::string_view> args;
    std::vector<std::uint32_t> universes;
  };
  // The group is derived from the universe number N as 239.255.(N / 256).(N % 256), so universe 7
  // has 239.255.0.7. The expected destination has no address, since that is how a plan marks
  // multicast; a group left in it would make it a different destination from a bare --sacn.
  const Case cases[] = {
      {{"--sacn", "239.255.0.1", "--ttl", "4", "--interface", "10.0.0.1"}, {1}},
      // The same as --sacn alone: one destination.
      {{"--sacn", "239.255.0.7", "--sacn", "--universe", "7"}, {7}},
      // With a list, the group of its first universe; each universe goes to its own group.
      {{"--universes", "3-4", "--sacn", "239.255.0.3"}, {3, 4}},
  };
  for (const Case& group : cases) {
    const DestinationPlan made = plan(group.args);
    ASSERT_EQ(made.error, "");
    EXPECT_EQ(
        made.destinations,
        (std::vector<PlannedDestination>{{DestinationKind::sacn, group.universes, std::nullopt}}));
  }
}

TEST(DestinationPlan, RefusesNamesAndInterfacesItCannotUse) {
  const std::pair<std::vector<std::string_view>, std::string> cases[] = {
      {{"--artnet", "nowhere"}, "--artnet: 'nowhere' does not resolve"},
      {{"--sacn", "fe80::1"}, "--sacn: 'fe80::1' is not IPv4"},
      {{"--sacn", "--interface", "10.0.0.2"},
       "--interface: 10.0.0.2 is not the address of an interface of this machine"},
      // Broadcast addresses, which sACN does not use.
      {{"--sacn", "10.255.255.255"},
       "--sacn: '10.255.255.255' is a broadcast address, which sACN does not use: give a "
       "receiver's "
       "address or name, or --sacn without an address for multicast"},
      {{"--sacn", "10.0.0.30", "--sacn", "everyone"},
       "--sacn: 'everyone' is a broadcast address, which sACN does not use: give a receiver's "
       "address or name, or --sacn without an address for multicast"},
      {{"--sacn", "255.255.255.255"},
       "--sacn: '255.255.255.255' is a broadcast address, which sACN does not use: give a "
       "receiver's address or name, or --sacn without an address for multicast"},
      // Addresses nothing can be sent to.
      {{"--artnet", "0.0.0.0"},
       "--artnet: '0.0.0.0' is no address to send to (0.0.0.0 stands for any address of this "
       "machine): give a node's address or name, or a broadcast address"},
      {{"--sacn", "0.0.0.0"},
       "--sacn: '0.0.0.0' is no address to send to (0.0.0.0 stands for any address of this "
       "machine): give a receiver's address or name, or --sacn without an address for "
       "multicast"},
      {{"--artnet", "239.255.0.1"},
       "--artnet: '239.255.0.1' is a multicast address, which Art-Net does not use: give a "
       "node's address or name, or a broadcast address"},
      // The protocols' ports are fixed.
      {{"--artnet", "node:6454"},
       "--artnet: 'node:6454' names a port, but Art-Net always uses UDP port 6454: give 'node' "
       "alone"},
      {{"--artnet", "10.0.0.20:6455"},
       "--artnet: '10.0.0.20:6455' names a port, but Art-Net always uses UDP port 6454: give "
       "'10.0.0.20' alone"},
      {{"--sacn", "10.0.0.30:5568"},
       "--sacn: '10.0.0.30:5568' names a port, but sACN always uses UDP port 5568: give "
       "'10.0.0.30' alone"},
      // A group other than the universe's.
      {{"--sacn", "239.255.0.5"},
       "--sacn: '239.255.0.5' is the multicast group of sACN universe 5, but universe 1 goes out "
       "as sACN universe 1, to 239.255.0.1: for multicast give --sacn without an address, with "
       "--sacn-universe 5 to send sACN universe 5"},
      {{"--universes", "1-4", "--sacn", "239.255.0.2"},
       "--sacn: '239.255.0.2' is the multicast group of sACN universe 2, but the list's first "
       "universe goes out as sACN universe 1, to 239.255.0.1: for multicast give --sacn without "
       "an address, with --sacn-universe 2 to send sACN universe 2"},
      {{"--sacn", "224.0.0.1"},
       "--sacn: '224.0.0.1' is a multicast address, but no sACN universe's group (universe N "
       "goes to 239.255.N/256.N%256); universe 1 goes out as sACN universe 1, to 239.255.0.1: "
       "for multicast give --sacn without an address"},
      {{"--sacn", "239.255.250.214"},
       "--sacn: '239.255.250.214' is a multicast address, but no sACN universe's group "
       "(universe N goes to 239.255.N/256.N%256); universe 1 goes out as sACN universe 1, to "
       "239.255.0.1: for multicast give --sacn without an address"},
      // The multicast options without multicast.
      {{"--sacn", "10.0.0.30", "--ttl", "2"},
       "--ttl applies to sACN multicast only, and nothing here goes by sACN multicast: add "
       "--sacn without an address, or leave --ttl out"},
      {{"--ttl", "1"},
       "--ttl applies to sACN multicast only, and nothing here goes by sACN multicast: add "
       "--sacn without an address, or leave --ttl out"},
      {{"--artnet", "node", "--interface", "10.0.0.1"},
       "--interface applies to sACN multicast and to --artnet-discover without an address only, "
       "and nothing here uses it: add --sacn or --artnet-discover without an address, or leave "
       "--interface out"},
      // Discovery polls the interface only without addresses of its own.
      {{"--artnet-discover", "10.255.255.255", "--interface", "10.0.0.1"},
       "--interface applies to sACN multicast and to --artnet-discover without an address only, "
       "and nothing here uses it: add --sacn or --artnet-discover without an address, or leave "
       "--interface out"},
      {{"--artnet-discover", "--ttl", "2"},
       "--ttl applies to sACN multicast only, and nothing here goes by sACN multicast: add "
       "--sacn without an address, or leave --ttl out"},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(error);
    const DestinationPlan made = plan(args);
    EXPECT_EQ(made.error, error);
    EXPECT_TRUE(made.destinations.empty());
  }
}

TEST(DestinationPlan, PutsTheArtNetControllerRightAfterTheArtNetDestinations) {
  // A controller comes from --artnet-discover, or from --sync along with an Art-Net destination;
  // --sync with sACN alone adds none. Its place does not depend on the order of the options, as
  // the first case shows by naming --sacn first and --ola last.
  const std::pair<std::vector<std::string_view>, std::vector<DestinationKind>> cases[] = {
      {{"--sacn", "--artnet-discover", "--artnet", "node", "--ola"},
       {DestinationKind::ola, DestinationKind::artNet, DestinationKind::artNetController,
        DestinationKind::sacn}},
      {{"--artnet", "node", "--sync"},
       {DestinationKind::artNet, DestinationKind::artNetController}},
      {{"--artnet", "node"}, {DestinationKind::artNet}},
      {{"--sacn", "--sync"}, {DestinationKind::sacn}},
  };
  for (const auto& [args, kinds] : cases) {
    const DestinationPlan made = plan(args);
    ASSERT_EQ(made.error, "");
    std::vector<DestinationKind> planned;
    for (const PlannedDestination& d : made.destinations) planned.push_back(d.kind);
    EXPECT_EQ(planned, kinds) << args.front();
  }
}

TEST(DestinationPlan, PollsTheBroadcastAddressOfEachNetworkOrThoseNamed) {
  struct Case {
    std::vector<std::string_view> args;
    std::vector<Ipv4Address> polled;
    std::vector<Ipv4Address> heardOn;
  };
  const Case cases[] = {
      {{"--artnet-discover"}, {kTenBroadcast, kHomeBroadcast}, {kTenBroadcast, kHomeBroadcast}},
      {{"--artnet-discover", "--interface", "192.168.1.5"}, {kHomeBroadcast}, {kHomeBroadcast}},
      {{"--artnet-discover", "192.168.1.255", "--artnet-discover", "node"},
       {kHomeBroadcast, 0x0A000014},
       {kTenBroadcast, kHomeBroadcast}},
      {{"--artnet-discover", "2.255.255.255"}, {0x02FFFFFF}, {}},
      {{"--artnet-discover", "--artnet-discover", "10.255.255.255"},
       {kTenBroadcast, kHomeBroadcast},
       {kTenBroadcast, kHomeBroadcast}},
  };
  for (const Case& c : cases) {
    const DestinationPlan made = plan(c.args);
    ASSERT_EQ(made.error, "");
    EXPECT_EQ(made.pollTargets, c.polled) << c.args.size();
    EXPECT_EQ(made.listenBroadcasts, c.heardOn) << c.args.size();
    // The plan hands on the full list, loopback included, even where --interface narrows the
    // polling to one network.
    EXPECT_EQ(made.interfaces, KnownNetwork::kInterfaces);
  }
}

TEST(DestinationPlan, GivesTheControllerTheArtNetNumbersOfTheUniverses) {
  // 1:2:1 is net 1, sub-net 2, universe 1, so 1 * 256 + 2 * 16 + 1 = 289, and it belongs to the
  // first universe of the list; the other two follow as 290 and 291. There is no Art-Net
  // destination to take the numbers from, so the controller has to carry them itself.
  const DestinationPlan made =
      plan({"--artnet-discover", "--universes", "1-3", "--artnet-universe", "1:2:1"});
  ASSERT_EQ(made.error, "");
  const std::vector<PlannedDestination> expected = {
      {DestinationKind::artNetController, {289, 290, 291}, std::nullopt}};
  EXPECT_EQ(made.destinations, expected);
}

TEST(DestinationPlan, RefusesADiscoveryWithNowhereToPoll) {
  const std::vector<Ipv4Interface> loopbackOnly = {KnownNetwork::kInterfaces[0]};
  // In the last case the machine does have two networks with broadcast addresses, but the
  // interface asked for is the point-to-point link: the plan must be refused and not fall back on
  // the others.
  const std::tuple<std::vector<std::string_view>, std::vector<Ipv4Interface>, std::string> cases[] =
      {
          {{"--artnet-discover", "nowhere"},
           KnownNetwork::kInterfaces,
           "--artnet-discover: 'nowhere' does not resolve"},
          {{"--artnet-discover"},
           loopbackOnly,
           "--artnet-discover: no IPv4 interface is up with a broadcast address to send ArtPoll "
           "to; name one: --artnet-discover ADDRESS"},
          {{"--artnet-discover", "--interface", "172.16.0.1"},
           KnownNetwork::kInterfaces,
           "--artnet-discover: the interface 172.16.0.1 has no broadcast address to send ArtPoll "
           "to; name one: --artnet-discover ADDRESS"},
      };
  for (const auto& [args, interfaces, error] : cases) {
    const DestinationPlan made = plan(args, interfaces);
    EXPECT_EQ(made.error, error);
    EXPECT_TRUE(made.destinations.empty());
  }
}
