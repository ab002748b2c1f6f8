/*
 * Turns the command line's options into a plan of where frames and polls go. Planner takes the
 * kinds in a fixed order, OLA, Art-Net nodes, the Art-Net controller, then sACN, and the
 * destinations keep that order. Names are resolved through NetworkLookup, checked against what
 * their protocol can send to, and added unless already there. The first problem found goes into
 * plan.error, which later steps test before they could replace it. A plan that failed is returned
 * without destinations.
 */
#include "tools/dmxout/destinations.h"

#include <algorithm>

#include "tools/dmxout/artnet/artnet_packet.h"
#include "tools/dmxout/sacn/e131_packet.h"

namespace {

// The port of "HOST:PORT": the digits after the one colon, if there are any. An IPv6 address has
// several colons, and is refused as no IPv4 address later.
std::optional<std::string> portIn(const std::string& name) {
  const std::size_t colon = name.find(':');
  if (colon == std::string::npos || name.find(':', colon + 1) != std::string::npos) {
    return std::nullopt;
  }
  const std::string port = name.substr(colon + 1);
  if (port.empty() ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return port;
}

// The sACN universe whose multicast group address is, if it is one.
std::optional<std::uint32_t> sacnUniverseOfGroup(Ipv4Address address) {
  const std::uint32_t universe = address & 0xFFFF;
  if (address != sacnMulticastGroup(universe) || universe < kMinSacnUniverse ||
      universe > kMaxSacnUniverse) {
    return std::nullopt;
  }
  return universe;
}

// Serves for one plan: run adds to the plan member and nothing resets it. Options and lookup are
// held by reference and must outlive the Planner.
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
    // --sync with --artnet nodes needs the controller even when nothing is to be discovered;
    // pollTargets then stays empty.
    if (options.discoversArtNet() || (options.sync && !options.artNet.empty())) {
      planController(artNet);
    }
    if (options.sacnMulticast) add(DestinationKind::sacn, sacn, std::nullopt);
    for (const std::string& receiver : options.sacnUnicast) {
      addNamed(DestinationKind::sacn, "--sacn", receiver, sacn);
    }
    // This waits until all destinations are known, since it searches them for sACN multicast. The
    // interface's address comes last, so an --interface that nothing uses is reported as such
    // rather than as a wrong address.
    if (plan.error.empty()) checkMulticastOptions();
    if (options.multicastInterface && plan.error.empty())
      checkInterface(*options.multicastInterface);
    if (!plan.error.empty()) plan.destinations.clear();
    return plan;
  }

 private:
  void add(DestinationKind kind, const std::vector<std::uint32_t>& universes,
           std::optional<Ipv4Address> address) {
    // Kind, numbers and address are all compared, so a node given once by name and once by the
    // address it resolves to becomes one destination.
    const PlannedDestination destination{kind, universes, address};
    // The same destination twice would get every frame twice.
    for (const PlannedDestination& known : plan.destinations) {
      if (known == destination) return;
    }
    plan.destinations.push_back(destination);
  }

  void addNamed(DestinationKind kind, const char* option, const std::string& name,
                const std::vector<std::uint32_t>& universes) {
    // After a problem the remaining names are not even looked up, and the first message stands.
    if (!plan.error.empty()) return;
    const std::string given = std::string(option) + ": '" + name + "' ";
    if (const auto port = portIn(name)) {
      plan.error = given + portProblem(kind, name.substr(0, name.size() - port->size() - 1));
      return;
    }
    const Resolved resolved = lookup.resolve(name);
    if (!resolved.address) {
      plan.error = given + resolved.problem;
      return;
    }
    if (const std::string problem = addressProblem(kind, *resolved.address); !problem.empty()) {
      plan.error = given + problem;
      return;
    }
    // The group of the universe is the universe's multicast, whatever way it was named.
    const bool group = kind == DestinationKind::sacn && isMulticast(*resolved.address);
    add(kind, universes, group ? std::nullopt : resolved.address);
  }

  [[nodiscard]] static std::string portProblem(DestinationKind kind, const std::string& host) {
    const bool artNet = kind == DestinationKind::artNet;
    return std::string("names a port, but ") + (artNet ? "Art-Net" : "sACN") +
           " always uses UDP port " + std::to_string(artNet ? kArtNetPort : kSacnPort) +
           ": give '" + host + "' alone";
  }

  // Why an address cannot be a destination of kind; empty when it can.
  [[nodiscard]] std::string addressProblem(DestinationKind kind, Ipv4Address address) const {
    const bool artNet = kind == DestinationKind::artNet;
    const char* instead = artNet ? "give a node's address or name, or a broadcast address"
                                 : "give a receiver's address or name, or --sacn without an "
                                   "address for multicast";
    if (address == 0) {
      return std::string(
                 "is no address to send to (0.0.0.0 stands for any address of this "
                 "machine): ") +
             instead;
    }
    if (!isMulticast(address)) {
      // A socket of sACN may not broadcast, so every send there would fail.
      if (!artNet && lookup.isBroadcast(address)) {
        return std::string("is a broadcast address, which sACN does not use: ") + instead;
      }
      // Left here are ordinary addresses and, for Art-Net, broadcast ones too.
      return {};
    }
    if (artNet)
      return std::string("is a multicast address, which Art-Net does not use: ") + instead;
    return groupProblem(address);
  }

  // sACN multicast goes to each universe's own group: a group given by address must be the one
  // the (first) universe goes to, which makes it the same as --sacn without an address.
  [[nodiscard]] std::string groupProblem(Ipv4Address address) const {
    const std::uint32_t first = options.sacnUniverseNumber();
    if (address == sacnMulticastGroup(first)) return {};
    const std::string which = options.universes.size() == 1
                                  ? "universe " + std::to_string(options.universes.front())
                                  : std::string("the list's first universe");
    const std::string sent = which + " goes out as sACN universe " + std::to_string(first) +
                             ", to " + formatIpv4(sacnMulticastGroup(first));
    const auto universe = sacnUniverseOfGroup(address);
    if (!universe) {
      return "is a multicast address, but no sACN universe's group (universe N goes to "
             "239.255.N/256.N%256); " +
             sent + ": for multicast give --sacn without an address";
    }
    return "is the multicast group of sACN universe " + std::to_string(*universe) + ", but " +
           sent + ": for multicast give --sacn without an address, with --sacn-universe " +
           std::to_string(*universe) + " to send sACN universe " + std::to_string(*universe);
  }

  // --interface and --ttl say how sACN multicast goes out, --interface also which network
  // --artnet-discover polls: without any of that, they would be ignored.
  void checkMulticastOptions() {
    // A sACN destination without an address is multicast, whether it came from a bare --sacn or
    // from a group's address.
    const bool multicast = std::any_of(
        plan.destinations.begin(), plan.destinations.end(), [](const PlannedDestination& planned) {
          return planned.kind == DestinationKind::sacn && !planned.address;
        });
    if (multicast) return;
    // Discovery over the interfaces is a use for --interface but not for --ttl, so --ttl without
    // sACN multicast is refused even then. If both options are unused, --interface is the one
    // reported.
    if (options.multicastInterface && !options.artNetDiscoverInterfaces) {
      plan.error =
          "--interface applies to sACN multicast and to --artnet-discover without an address "
          "only, and nothing here uses it: add --sacn or --artnet-discover without an address, "
          "or leave --interface out";
    } else if (options.ttl) {
      plan.error =
          "--ttl applies to sACN multicast only, and nothing here goes by sACN multicast: add "
          "--sacn without an address, or leave --ttl out";
    }
  }

  void planController(const std::vector<std::uint32_t>& portAddresses) {
    if (!plan.error.empty()) return;
    // The interfaces are recorded even when nothing is polled, because they are part of the plan;
    // they must be there before pollInterfaces and the loop below read them.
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
    // A network contributes its broadcast address only if it reaches some poll target, so without
    // polling listenBroadcasts stays empty. Targets must therefore be complete before this loop.
    for (const Ipv4Interface& network : plan.interfaces) {
      const bool polled = std::any_of(plan.pollTargets.begin(), plan.pollTargets.end(),
                                      [&](Ipv4Address target) { return network.reaches(target); });
      if (polled && network.broadcasts && !network.loopback) {
        plan.listenBroadcasts.push_back(network.broadcast());
      }
    }
    // The controller is added once its targets have caused no error. It carries no address of its
    // own; where it polls is in pollTargets.
    add(DestinationKind::artNetController, portAddresses, std::nullopt);
  }

  // A target may be named twice, or be named and also be an interface's broadcast address; it is
  // still polled once.
  void addPollTarget(Ipv4Address target) {
    if (std::find(plan.pollTargets.begin(), plan.pollTargets.end(), target) ==
        plan.pollTargets.end()) {
      plan.pollTargets.push_back(target);
    }
  }

  // The broadcast address of every interface that is up, has one and is no loopback one, or of
  // --interface's alone.
  void pollInterfaces() {
    // Text that is no IPv4 address leaves chosen empty, as if --interface were not given. That
    // does not let it through: checkInterface refuses it at the end of run unless another problem
    // came first.
    const std::optional<Ipv4Address> chosen =
        options.multicastInterface ? parseIpv4(*options.multicastInterface) : std::nullopt;
    for (const Ipv4Interface& network : plan.interfaces) {
      // A chosen interface is matched by address alone, so the exclusion of loopback applies only
      // when none is chosen.
      const bool wanted = chosen ? network.address == *chosen : !network.loopback;
      if (wanted && network.broadcasts) addPollTarget(network.broadcast());
    }
    // Targets named by address are already in the list, so this error means that neither they nor
    // the interfaces gave any.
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
    // The parse result is tested first because there may be no address to look up. An interface's
    // name, such as eth0, fails here too, as only a dotted address is accepted.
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
