#include "tools/dmxout/destinations.h"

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
    // sACN is multicast or unicast; a socket of it may not broadcast, so every send would fail.
    if (kind == DestinationKind::sacn && lookup.isBroadcast(*resolved.address)) {
      plan.error = std::string(option) + ": '" + name +
                   "' is a broadcast address; sACN goes by multicast (--sacn without an address) "
                   "or to a receiver's own address";
      return;
    }
    add(kind, universes, resolved.address);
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
