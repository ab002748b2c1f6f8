#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/dmxout/net/network.h"
#include "tools/dmxout/options.h"

// From the options to the list of destinations: names looked up, the interface checked, each
// destination with the numbers it gives the listed universes. Every fault here is one of the
// command line (exit 2).

// The system's answers the plan needs; tests give their own.
class NetworkLookup {
 public:
  NetworkLookup() = default;
  virtual ~NetworkLookup() = default;
  NetworkLookup(const NetworkLookup&) = delete;
  NetworkLookup& operator=(const NetworkLookup&) = delete;

  virtual Resolved resolve(const std::string& name) = 0;
  virtual bool isLocal(Ipv4Address address) = 0;
  virtual std::vector<Ipv4Interface> interfaces() = 0;
  virtual bool isBroadcast(Ipv4Address address) = 0;
};

class SystemNetworkLookup final : public NetworkLookup {
 public:
  Resolved resolve(const std::string& name) override { return resolveIpv4(name); }
  bool isLocal(Ipv4Address address) override { return isLocalAddress(address); }
  std::vector<Ipv4Interface> interfaces() override { return listInterfaces(); }
  bool isBroadcast(Ipv4Address address) override { return isBroadcastAddress(address); }
};

// artNetController: dmxout as an Art-Net controller (artnet_controller.h), for --artnet-discover
// and for the ArtSync of --sync; it comes right after the --artnet destinations.
enum class DestinationKind { ola, artNet, artNetController, sacn };

struct PlannedDestination {
  DestinationKind kind = DestinationKind::ola;
  // The number of each universe of Options::universes at this destination, in the list's order.
  std::vector<std::uint32_t> universes;
  // The node or receiver; for sACN nothing means multicast.
  std::optional<Ipv4Address> address;

  bool operator==(const PlannedDestination&) const = default;
};

struct DestinationPlan {
  std::vector<PlannedDestination> destinations;
  std::optional<Ipv4Address> multicastInterface;
  // For the Art-Net controller: where ArtPoll goes (none without --artnet-discover), where the
  // replies arrive when another program holds Art-Net's port, and this machine's interfaces.
  std::vector<Ipv4Address> pollTargets;
  std::vector<Ipv4Address> listenBroadcasts;
  std::vector<Ipv4Interface> interfaces;
  // The line for the user when the plan cannot be made; empty when it can.
  std::string error;
};

DestinationPlan planDestinations(const Options& options, NetworkLookup& lookup);
