// dmxout: sends the DMX frame the plug-in publishes to olad, to Art-Net nodes and to sACN
// receivers (see --help).
//
// Runs until a stop request (stop_request.h) and then exits with 0; exits with 1 when the
// shared block cannot be used and with 2 for a wrong command line, after one line on stderr.

#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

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

// The senders of the plan, each beside the universe it sends.
class SenderSet {
 public:
  SenderSet(const Options& options, const DestinationPlan& plan, Clock& clock) {
    const std::string host = hostName();
    for (const PlannedDestination& planned : plan.destinations) {
      senders.push_back(make(options, plan, planned, clock, host));
      destinations.push_back({*senders.back(), planned.universe});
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
                                  const PlannedDestination& planned, Clock& clock,
                                  const std::string& host) {
    switch (planned.kind) {
      case DestinationKind::ola: return makeOlaSender(planned.universe);
      case DestinationKind::artNet:
        return std::make_unique<ArtNetSender>(std::make_unique<UdpSocket>(), *planned.address);
      case DestinationKind::sacn: break;
    }
    // The sender keeps a copy of the name.
    const std::string sourceName = "dmxout (DMX Bridge) on " + host;
    SacnSender::Setup setup;
    setup.source = {options.cid.value_or(deriveCid(host, planned.universe)), sourceName};
    setup.universe = planned.universe;
    setup.unicast = planned.address;
    setup.socket.multicastInterface = plan.multicastInterface;
    setup.socket.multicastTtl = options.ttl;
    setup.sequence = sequenceOf(planned.universe);
    return std::make_unique<SacnSender>(std::make_unique<UdpSocket>(), setup, clock);
  }

  std::map<std::uint32_t, std::shared_ptr<SacnSequence>> sequences;
  std::vector<std::unique_ptr<DmxSender>> senders;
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
  SharedBlockSource source(kFrameMappingName);
  StderrStatus status;
  const int code =
      streamFrames(options, {source, senders.destinations, clock, status, stopRequested});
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
