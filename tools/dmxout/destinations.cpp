#include "tools/dmxout/destinations.h"

#include <algorithm>

namespace {

class Planner {
 public:
  Planner(const Options& options, NetworkLookup& lookup) : options(options), lookup(lookup) {}

  DestinationPlan run() {
    const auto ola = options.numbersFrom(options.olaUniverseNumber());
    const auto artNet = options.numbersFrom(options.artNetPortAddress());
    const auto sacn = options.numbersFrom(options.sacnUniverseNumber());
    if (options.ola) add(DestinationKind::ola, ola, std::nullopt);
    for (const std::string& node : options.artNet) {
      addNamed(DestinationKind::artNet, "--artnet", node, artNet);
    }
    if (options.discoversArtNet() || (options.sync && !options.artNet.empty())) {
      planController(artNet);
    }
    if (options.sacnMulticast) add(DestinationKind::sacn, sacn, std::nullopt);
    for (const std::string& receiver : options.sacnUnicast) {
      addNamed(DestinationKind::sacn, "--sacn", receiver, sacn);
    }
    if (options.multicastInterface && plan.error.empty())
      checkInterface(*options.multicastInterface);
    if (!plan.error.empty()) plan.destinations.clear();
    return plan;
  }

 private:
  void add(DestinationKind kind, const std::vector<std::uint32_t>& universes,
           std::optional<Ipv4Address> address) {
    const PlannedDestination destination{kind, universes, address};
    // The same destination twice would get every frame twice.
    for (const PlannedDestination& known : plan.destinations) {
      if (known == destination) return;
    }
    plan.destinations.push_back(destination);
  }

  void addNamed(DestinationKind kind, const char* option, const std::string& name,
                const std::vector<std::uint32_t>& universes) {
    if (!plan.error.empty()) return;
    const Resolved resolved = lookup.resolve(name);
    if (!resolved.address) {
      plan.error = std::string(option) + ": '" + name + "' " + resolved.problem;
      return;
    }
    add(kind, universes, resolved.address);
  }

  void planController(const std::vector<std::uint32_t>& portAddresses) {
    if (!plan.error.empty()) return;
    plan.interfaces = lookup.interfaces();
    for (const std::string& name : options.artNetDiscover) {
      const Resolved resolved = lookup.resolve(name);
      if (!resolved.address) {
        plan.error = "--artnet-discover: '" + name + "' " + resolved.problem;
        return;
      }
      addPollTarget(*resolved.address);
    }
    if (options.artNetDiscoverInterfaces) pollInterfaces();
    if (!plan.error.empty()) return;
    for (const Ipv4Interface& network : plan.interfaces) {
      const bool polled = std::any_of(plan.pollTargets.begin(), plan.pollTargets.end(),
                                      [&](Ipv4Address target) { return network.reaches(target); });
      if (polled && network.broadcasts && !network.loopback) {
        plan.listenBroadcasts.push_back(network.broadcast());
      }
    }
    add(DestinationKind::artNetController, portAddresses, std::nullopt);
  }

  void addPollTarget(Ipv4Address target) {
    if (std::find(plan.pollTargets.begin(), plan.pollTargets.end(), target) ==
        plan.pollTargets.end()) {
      plan.pollTargets.push_back(target);
    }
  }

  // The broadcast address of every interface that is up, has one and is no loopback one, or of
  // --interface's alone.
  void pollInterfaces() {
    const std::optional<Ipv4Address> chosen =
        options.multicastInterface ? parseIpv4(*options.multicastInterface) : std::nullopt;
    for (const Ipv4Interface& network : plan.interfaces) {
      const bool wanted = chosen ? network.address == *chosen : !network.loopback;
      if (wanted && network.broadcasts) addPollTarget(network.broadcast());
    }
    if (plan.pollTargets.empty()) {
      plan.error = chosen ? "--artnet-discover: the interface " + *options.multicastInterface +
                                " has no broadcast address to send ArtPoll to; name one: "
                                "--artnet-discover ADDRESS"
                          : "--artnet-discover: no IPv4 interface is up with a broadcast "
                            "address to send ArtPoll to; name one: --artnet-discover ADDRESS";
    }
  }

  void checkInterface(const std::string& text) {
    const auto address = parseIpv4(text);
    if (!address || !lookup.isLocal(*address)) {
      plan.error = "--interface: " + text + " is not the address of an interface of this machine";
      return;
    }
    plan.multicastInterface = address;
  }

  const Options& options;
  NetworkLookup& lookup;
  DestinationPlan plan;
};

}  // namespace

DestinationPlan planDestinations(const Options& options, NetworkLookup& lookup) {
  return Planner(options, lookup).run();
}
