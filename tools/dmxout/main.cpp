// dmxout: sends the DMX frame the plug-in publishes to olad, to Art-Net nodes and to sACN
// receivers (see --help).
//
// Runs until a stop request (stop_request.h) and then exits with 0; exits with 1 when the
// shared block of a single universe cannot be used and with 2 for a wrong command line, after
// one line on stderr.

#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/universe_blocks.h"
#include "tools/dmxout/artnet/artnet_sender.h"
#include "tools/dmxout/destinations.h"
#include "tools/dmxout/ola/ola_destination.h"
#include "tools/dmxout/sacn/cid.h"
#include "tools/dmxout/sacn/sacn_sender.h"
#include "tools/dmxout/stop_request.h"
#include "tools/dmxout/stream_loop.h"

namespace {

std::atomic<bool> stopRequested{false};

// One line on stderr, led by the program's name. Nothing is left to do if stderr fails.
void complain(const std::string& line) {
  (void)std::fprintf(stderr, "dmxout: %s\n", line.c_str());
  (void)std::fflush(stderr);
}

class StderrStatus final : public StatusOutput {
 public:
  void say(const std::string& line) override { complain(line); }
};

// The senders of the plan, each beside the numbers it gives the universes.
class SenderSet {
 public:
  SenderSet(const Options& options, const DestinationPlan& plan, Clock& clock) {
    const std::string host = hostName();
    // A source is one CID, whatever it sends. It is made from the sACN number of the list's
    // first universe, so that a run of one universe keeps the CID it always had.
    cid = options.cid.value_or(deriveCid(host, options.sacnUniverseNumber()));
    sourceName = "dmxout (DMX Bridge) on " + host;
    for (const PlannedDestination& planned : plan.destinations) {
      senders.push_back(make(options, plan, planned, clock));
      destinations.push_back({*senders.back(), planned.universes});
    }
  }

  std::vector<Destination> destinations;

 private:
  // One sequence for each sACN universe. A new source starts it anywhere: a receiver that still
  // remembers this source's last run then drops at most the few packets that look older.
  std::shared_ptr<SacnSequence> sequenceOf(std::uint32_t universe) {
    auto& sequence = sequences[universe];
    if (!sequence) {
      std::random_device random;
      sequence = std::make_shared<SacnSequence>(static_cast<std::uint8_t>(random()));
    }
    return sequence;
  }

  std::unique_ptr<DmxSender> make(const Options& options, const DestinationPlan& plan,
                                  const PlannedDestination& planned, Clock& clock) {
    switch (planned.kind) {
      case DestinationKind::ola: return makeOlaSender(planned.universes);
      case DestinationKind::artNet:
        return std::make_unique<ArtNetSender>(std::make_unique<UdpSocket>(), *planned.address);
      case DestinationKind::sacn: break;
    }
    // The sender keeps a copy of the name.
    SacnSender::Setup setup;
    setup.source = {cid, sourceName};
    setup.streams.clear();
    for (const std::uint32_t universe : planned.universes) {
      setup.streams.push_back({universe, sequenceOf(universe)});
    }
    setup.unicast = planned.address;
    setup.socket.multicastInterface = plan.multicastInterface;
    setup.socket.multicastTtl = options.ttl.value_or(kDefaultMulticastTtl);
    return std::make_unique<SacnSender>(std::make_unique<UdpSocket>(), setup, clock);
  }

  Cid cid{};
  std::string sourceName;
  std::map<std::uint32_t, std::shared_ptr<SacnSequence>> sequences;
  std::vector<std::unique_ptr<DmxSender>> senders;
};

// The block of every universe of the list, each beside its universe.
class FeedSet {
 public:
  explicit FeedSet(const std::vector<unsigned>& universes) {
    for (const unsigned universe : universes) {
      sources.push_back(std::make_unique<SharedBlockSource>(universeBlockName(universe)));
      feeds.push_back({*sources.back(), universe});
    }
  }

  std::vector<Feed> feeds;

 private:
  std::vector<std::unique_ptr<SharedBlockSource>> sources;
};

int run(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const ParsedOptions parsed = parseOptions(args, olaBuiltIn());
  if (!parsed.help.empty()) return std::fputs(parsed.help.c_str(), stdout) < 0 ? 1 : 0;
  if (!parsed.options) {
    complain(parsed.error + " (see dmxout --help)");
    return 2;
  }
  const Options& options = *parsed.options;
  const NetworkLibrary network;
  if (network.error() != 0) {
    complain("cannot start the network library: " + describeNetworkError(network.error()));
    return 1;
  }
  SystemNetworkLookup lookup;
  const DestinationPlan plan = planDestinations(options, lookup);
  if (!plan.error.empty()) {
    complain(plan.error + " (see dmxout --help)");
    return 2;
  }
  installStopHandlers(stopRequested);
  SteadyClock clock;
  SenderSet senders(options, plan, clock);
  const FeedSet blocks(options.universes);
  StderrStatus status;
  const int code =
      streamFrames(options, {blocks.feeds, senders.destinations, clock, status, stopRequested});
  runFinished();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& fault) {
    complain(fault.what());
    runFinished();
    return 1;
  }
}
