#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/dmxout/artnet/artnet_packet.h"
#include "tools/dmxout/artnet/node_discovery.h"
#include "tools/dmxout/dmx_sender.h"
#include "tools/dmxout/net/port_claim.h"

// Status lines that wait to be said, at most kCapacity of them: what comes beyond is counted, and
// the count said as one line once they have all been said. Room for a line found and one lost of
// every node the table can hold: a network of a thousand nodes starting up is told node by
// node, one line a frame, and a flood of replies grows it no further. Not thread-safe.
class WaitingLines {
 public:
  static constexpr std::size_t kCapacity = 2 * NodeTable::kCapacity;

  void push(std::string line);
  // The oldest line; nothing when none waits.
  std::optional<std::string> pop();
  [[nodiscard]] bool empty() const noexcept { return lines.empty() && leftOut == 0; }

 private:
  void sayLeftOut();

  std::deque<std::string> lines;
  std::size_t leftOut = 0;
};

// dmxout as an Art-Net controller: it holds Art-Net's port, 6454 where it is free, which all of
// its Art-Net goes out from (the --artnet senders share it through PortSocket); with discovery it
// finds the nodes by ArtPoll, answers polls, and sends each universe by unicast to the nodes that
// output its Port-Address; with sync it ends every frame with one ArtSync to each network of the
// Art-Net destinations. As a destination of the loop it comes after the --artnet senders, so
// that the ArtSync follows the frame's last ArtDmx.
//
// Discovery runs on a thread of its own, which sleeps in a PortWaiter until a datagram arrives or
// the next poll or silence deadline comes: the loop pays one atomic load a frame for it, and no
// system call. The loop's calls (DmxSender's) all come from the loop's thread; they share with
// the discovery thread only the routes and the news, under one mutex, and the sending port.
class ArtNetController final : public DmxSender {
 public:
  struct Setup {
    // Discovery's setup; without it, no discovery: only the ArtSync of --sync.
    std::optional<DiscoverySetup> discovery;
    bool sync = false;
    // The --artnet destinations: their networks get the ArtSync, and a node among them gets its
    // universes from its own sender, not from discovery too.
    std::vector<Ipv4Address> explicitNodes;
    std::vector<Ipv4Interface> interfaces;
    // Where the replies to polls arrive when another program holds the port: the directed
    // broadcast addresses of the polled networks.
    std::vector<Ipv4Address> listenBroadcasts;
  };

  // Takes the port at once, so that the --artnet senders made after it can share it.
  explicit ArtNetController(Setup given);
  ~ArtNetController() override;
  ArtNetController(const ArtNetController&) = delete;
  ArtNetController& operator=(const ArtNetController&) = delete;

  // The port Art-Net goes out from; not open when the system gave no socket.
  [[nodiscard]] const UdpPort& port() const { return *claim.sender; }

  // Starts discovery, the first time; true while the port is open.
  bool connect() override;
  // To every node found that outputs the Port-Address universe. A send that fails is not the
  // controller's loss: a node that cannot be reached stops answering and is dropped.
  bool send(std::uint32_t universe, int priority, const Universe& slots) override;
  // The ArtSync, with --sync.
  bool endFrame() override;
  // Stops discovery.
  void disconnect() override;

  [[nodiscard]] std::string startedLine(std::span<const std::uint32_t> universes, bool again,
                                        int rate) const override;
  [[nodiscard]] std::string unreachableLine() const override;
  [[nodiscard]] std::string lostLine() const override;
  [[nodiscard]] std::string name() const override;
  // The discovery's lines, one a frame: the port, and the nodes found, changed and lost.
  std::optional<std::string> routeNews() override;

 private:
  class PortOut;

  void discover();
  void publish();
  void takeRoutes();
  void updateSyncTargets();

  Setup setup;
  PortClaim claim;
  std::unique_ptr<PortOut> out;
  std::optional<NodeDiscovery> discovery;  // used by the discovery thread only
  PortWaiter waiter;
  std::thread thread;
  std::atomic<bool> stopping{false};
  // Why the port could not be opened, when it could not.
  int openError = 0;

  // Shared with the discovery thread.
  std::mutex shared;
  std::vector<std::vector<Ipv4Address>> sharedRoutes;
  WaitingLines sharedNews;
  std::atomic<unsigned> routesVersion{0};
  std::atomic<bool> newsWaiting{false};

  // The loop's own.
  std::vector<std::uint32_t> portAddresses;
  std::vector<std::vector<Ipv4Address>> routes;
  unsigned takenVersion = 0;
  std::vector<Ipv4Endpoint> syncTargets;
  ArtDmxPacket packet{};
  ArtSyncPacket syncPacket{};
  std::vector<std::uint8_t> sequences;
};

// Where the ArtSync of a frame goes for Art-Net destinations at these addresses: the directed
// broadcast address of each network of this machine one of them is on (or is the broadcast
// address of), each once, and the address itself for one on no such network.
std::vector<Ipv4Endpoint> artSyncTargets(std::span<const Ipv4Address> destinations,
                                         std::span<const Ipv4Interface> interfaces);
