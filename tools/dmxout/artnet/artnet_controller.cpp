/*
 * Sends universes as ArtDmx to the Art-Net nodes that discovery finds, and can end each frame with
 * ArtSync. A discovery thread, started by connect and joined by disconnect, polls, reads datagrams
 * and publishes routes and news under the mutex shared. The sending side copies new routes when a
 * version number has changed, then sends from its own copy without the lock. Without discovery no
 * thread runs and send has no universe to serve, which leaves only the ArtSync at the end of a
 * frame.
 */
#include "tools/dmxout/artnet/artnet_controller.h"

#include <algorithm>
#include <array>

namespace {

using std::chrono::milliseconds;

// Longer datagrams are cut; no Art-Net packet discovery reads comes near.
constexpr std::size_t kReceiveBytes = 1500;
// The datagrams taken from a port before discovery's deadlines are looked at again: a flood
// must not keep it from polling and dropping silent nodes.
constexpr int kDatagramsPerWake = 256;

// Empty without discovery, which also leaves routes and sequences empty, so send finds no
// universe.
std::vector<std::uint32_t> portAddressesOf(const ArtNetController::Setup& setup) {
  if (!setup.discovery) return {};
  return setup.discovery->portAddresses;
}

std::string addressesText(std::span<const Ipv4Address> addresses) {
  std::string text;
  for (const Ipv4Address address : addresses) {
    text += (text.empty() ? "" : ", ") + formatIpv4(address);
  }
  return text;
}

std::string endpointsText(std::span<const Ipv4Endpoint> endpoints) {
  std::vector<Ipv4Address> addresses;
  for (const Ipv4Endpoint& endpoint : endpoints) addresses.push_back(endpoint.address);
  return addressesText(addresses);
}

}  // namespace

// Discovery's datagrams go out from the controller's port; a failed send is a lost datagram.
class ArtNetController::PortOut final : public DatagramOut {
 public:
  explicit PortOut(const UdpPort& port) : port(port) {}
  void sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> bytes) override {
    (void)port.sendTo(to, bytes);
  }

 private:
  // Only a reference: the port must outlive this object.
  const UdpPort& port;
};

// A full queue drops the new line and counts it, so a flood of news cannot grow the memory without
// bound.
void WaitingLines::push(std::string line) {
  if (lines.size() < kCapacity) {
    lines.push_back(std::move(line));
  } else {
    ++leftOut;
  }
}

std::optional<std::string> WaitingLines::pop() {
  // The count is told once the queue has drained: if 3 lines were dropped, the pop after the last
  // waiting line returns "3 more lines about Art-Net nodes were left out...".
  if (lines.empty()) sayLeftOut();
  if (lines.empty()) return std::nullopt;
  std::string line = std::move(lines.front());
  lines.pop_front();
  return line;
}

void WaitingLines::sayLeftOut() {
  if (leftOut == 0) return;
  lines.push_back(std::to_string(leftOut) +
                  (leftOut == 1 ? " more line about Art-Net nodes was"
                                : " more lines about Art-Net nodes were") +
                  " left out: they came faster than they can be said");
  leftOut = 0;
}

std::vector<Ipv4Endpoint> artSyncTargets(std::span<const Ipv4Address> destinations,
                                         std::span<const Ipv4Interface> interfaces) {
  std::vector<Ipv4Endpoint> targets;
  for (const Ipv4Address destination : destinations) {
    const auto network =
        std::find_if(interfaces.begin(), interfaces.end(), [&](const Ipv4Interface& i) {
          return !i.loopback && i.broadcasts && i.reaches(destination);
        });
    // Destinations on one broadcast network share its broadcast address, so two nodes there give
    // one target. A destination on no such network is its own target.
    const Ipv4Address target = network != interfaces.end() ? network->broadcast() : destination;
    const bool known = std::any_of(targets.begin(), targets.end(),
                                   [&](const Ipv4Endpoint& t) { return t.address == target; });
    if (!known) targets.push_back({target, kArtNetPort});
  }
  return targets;
}

// out refers to *claim.sender, so claim must be built before it. portAddresses, routes and
// sequences run in parallel: one index means the same Port-Address in all three.
ArtNetController::ArtNetController(Setup given)
    : setup(std::move(given)),
      claim(claimPort(kArtNetPort,
                      setup.discovery ? setup.listenBroadcasts : std::vector<Ipv4Address>{},
                      "Art-Net")),
      out(std::make_unique<PortOut>(*claim.sender)),
      portAddresses(portAddressesOf(setup)),
      routes(portAddresses.size()),
      sequences(portAddresses.size(), 0) {
  encodeArtSync(syncPacket);
  updateSyncTargets();
  if (!setup.discovery) return;
  discovery.emplace(*setup.discovery, *out);
  if (const auto local = claim.sender->local()) discovery->setOwnEndpoint(*local);
  // No lock is needed here, as the discovery thread does not run before connect.
  if (!claim.line.empty()) sharedNews.push(claim.line);
  if (waiter.error() != 0) {
    sharedNews.push("cannot wait for Art-Net packets (" + describeNetworkError(waiter.error()) +
                    "): no Art-Net node is discovered");
  }
  newsWaiting = !sharedNews.empty();
}

// Destroying a std::thread that is still joinable ends the program, so the thread is joined first.
ArtNetController::~ArtNetController() { ArtNetController::disconnect(); }

bool ArtNetController::connect() {
  // Bound only when not yet open, so a repeated connect keeps the port. Port 0 lets the system
  // choose one.
  if (!claim.sender->isOpen()) openError = claim.sender->bind({0, 0}, PortSharing::first);
  // The waiter is the discovery thread's once it runs: whether it can wait is known before.
  if (discovery && !thread.joinable() && waiter.error() == 0) {
    // Reset before the start, or a thread started after a disconnect would leave its loop at once.
    stopping = false;
    thread = std::thread([this] { discover(); });
  }
  return claim.sender->isOpen();
}

void ArtNetController::disconnect() {
  if (!thread.joinable()) return;
  // Set before the wake, so that the woken thread sees it and does not go back to sleep.
  stopping = true;
  waiter.wake();
  thread.join();
}

// The discovery thread: due work, then a sleep until the next deadline or datagram.
void ArtNetController::discover() {
  const std::vector<UdpPort*> ports = claim.ports();
  std::array<std::uint8_t, kReceiveBytes> buffer{};
  while (!stopping.load()) {
    const Clock::TimePoint wake = discovery->tick(std::chrono::steady_clock::now());
    publish();
    // Rounded up: with 0.4 ms left, rounding down would give a wait of 0 and a busy loop until the
    // deadline. A deadline already past gives 0.
    const auto left = std::chrono::ceil<milliseconds>(wake - std::chrono::steady_clock::now());
    const PortWaiter::Outcome outcome = waiter.wait(ports, std::max(left, milliseconds(0)));
    if (outcome == PortWaiter::Outcome::failed) {
      std::lock_guard lock(shared);
      sharedNews.push("cannot wait for Art-Net packets any more (" +
                      describeNetworkError(waiter.error()) +
                      "): discovery stops; the nodes found keep their universes");
      newsWaiting = true;
      return;
    }
    if (outcome != PortWaiter::Outcome::datagram) continue;
    for (UdpPort* port : ports) {
      // The limit is per port: of 300 waiting datagrams 256 are read now, the other 44 after the
      // next tick.
      for (int taken = 0; taken < kDatagramsPerWake; ++taken) {
        const auto got = port->receive(buffer);
        if (!got) break;
        discovery->received({buffer.data(), got->bytes}, got->from,
                            std::chrono::steady_clock::now());
      }
    }
    publish();
  }
}

void ArtNetController::publish() {
  // discovery is used without the lock, because once the thread runs only that thread works with
  // it.
  std::vector<std::string> lines = discovery->takeNews();
  const bool moved = discovery->routesChanged();
  if (lines.empty() && !moved) return;
  std::lock_guard lock(shared);
  if (moved) {
    sharedRoutes = discovery->routes();
    // Raised under the lock together with the routes, so a reader holding the lock sees a matching
    // pair.
    routesVersion.fetch_add(1);
  }
  for (std::string& line : lines) sharedNews.push(std::move(line));
  newsWaiting = !sharedNews.empty();
}

void ArtNetController::takeRoutes() {
  // Compared without the lock, so a send with unchanged routes never waits for the discovery
  // thread.
  const unsigned version = routesVersion.load();
  if (version == takenVersion) return;
  {
    std::lock_guard lock(shared);
    routes = sharedRoutes;
    // Read again under the lock: if a publish raised the version from 4 to 5 since the first look,
    // the routes just copied belong to 5, and storing 4 would copy them once more.
    takenVersion = routesVersion.load();
  }
  // A node that is a --artnet destination gets its universes from its own sender.
  for (auto& addresses : routes) {
    std::erase_if(addresses, [&](Ipv4Address a) {
      return std::find(setup.explicitNodes.begin(), setup.explicitNodes.end(), a) !=
             setup.explicitNodes.end();
    });
  }
  updateSyncTargets();
}

void ArtNetController::updateSyncTargets() {
  if (!setup.sync) return;
  // The explicit nodes, taken out of routes, are still sync targets, since their frames need an
  // end too. artSyncTargets removes duplicates.
  std::vector<Ipv4Address> destinations = setup.explicitNodes;
  for (const auto& addresses : routes) {
    destinations.insert(destinations.end(), addresses.begin(), addresses.end());
  }
  syncTargets = artSyncTargets(destinations, setup.interfaces);
}

bool ArtNetController::send(std::uint32_t universe, int /*priority*/, const Universe& slots) {
  takeRoutes();
  const auto at = std::find(portAddresses.begin(), portAddresses.end(), universe);
  // A universe without a route is no failure: true is returned and nothing is sent.
  if (at == portAddresses.end()) return true;
  const auto index = static_cast<std::size_t>(at - portAddresses.begin());
  if (routes[index].empty()) return true;
  // One step per universe sent, not per node: all nodes of the route get the same packet.
  sequences[index] = nextArtNetSequence(sequences[index]);
  encodeArtDmx(packet, universe, sequences[index], slots);
  for (const Ipv4Address node : routes[index]) {
    (void)claim.sender->sendTo({node, kArtNetPort}, bytesOf(packet));
  }
  return true;
}

bool ArtNetController::endFrame() {
  if (!setup.sync) return true;
  // Routes may have changed since the last send, so they are taken again before the targets are
  // used. Call this after the frame's universes have been sent.
  takeRoutes();
  for (const Ipv4Endpoint& target : syncTargets) {
    (void)claim.sender->sendTo(target, bytesOf(syncPacket));
  }
  return true;
}

std::optional<std::string> ArtNetController::routeNews() {
  // A relaxed look is enough, as the lock guards the lines themselves; news missed now is found by
  // a later call. Each call returns at most one line.
  if (!newsWaiting.load(std::memory_order_relaxed)) return std::nullopt;
  std::lock_guard lock(shared);
  std::optional<std::string> line = sharedNews.pop();
  newsWaiting = !sharedNews.empty();
  return line;
}

std::string ArtNetController::startedLine(std::span<const std::uint32_t> universes, bool again,
                                          int rate) const {
  std::string line = again ? "sending again: " : "";
  if (setup.discovery) {
    line += "discovering Art-Net nodes by ArtPoll to " +
            addressesText(setup.discovery->pollTargets) + "; sending " +
            namedNumbers(universes, "Port-Address", "Port-Addresses") +
            (universes.size() == 1 ? " by unicast to the nodes that output it"
                                   : " by unicast to the nodes that output them") +
            rateText(rate);
    if (setup.sync) line += ", each frame ended by ArtSync";
    return line;
  }
  // Without discovery the targets come from the explicit nodes alone, worked out in the
  // constructor.
  return line + "ending every frame of Art-Net with ArtSync to " + endpointsText(syncTargets);
}

// openError holds the result of the last bind in connect.
std::string ArtNetController::unreachableLine() const {
  return "cannot open a UDP socket for Art-Net: " + describeNetworkError(openError) + "; retrying";
}

std::string ArtNetController::lostLine() const { return unreachableLine(); }

std::string ArtNetController::name() const {
  return setup.discovery ? "Art-Net discovery" : "ArtSync";
}
