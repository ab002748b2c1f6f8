/*
 * Builds and switches a veth pair by running the ip program once per step. Both public functions
 * put together a list of argument lists and hand it to runSteps, which turns the first failure
 * into the text they return. An empty text means that every step worked.
 */
#include "tests/tools/dmxout/e2e/veth_network.h"

#include <chrono>

#include "tests/support/child_process.h"

namespace {

using Steps = std::vector<std::vector<std::string>>;

std::string runSteps(const Steps& steps, const std::string& ipProgram,
                     const std::vector<std::string>& environment, const std::string& logFile) {
  // The order counts, as later steps need what earlier ones made. The first failure ends the run
  // and leaves the earlier steps in place.
  for (const auto& step : steps) {
    std::vector<std::string> args{ipProgram};
    args.insert(args.end(), step.begin(), step.end());
    const ToolRun run =
        runProgram({args, environment, {}, {}, 0}, logFile, std::chrono::milliseconds(10000));
    if (run.exitCode != 0) {
      std::string command;
      for (const std::string& arg : args) command += " " + arg;
      return "failed:" + command + "\n" + run.output;
    }
  }
  return {};
}

// Shared by both functions, because the kernel drops a device's routes when it goes down and the
// route must be added again. It has to follow the step that brings the device up: the kernel
// refuses a route through a device that is down.
std::vector<std::string> multicastRoute(const VethNetwork& network) {
  return {"route", "add", "239.0.0.0/8", "dev", network.device};
}

}  // namespace

std::string makeVethNetwork(const VethNetwork& network, const std::string& ipProgram,
                            const std::vector<std::string>& environment,
                            const std::string& logFile) {
  const Steps steps = {
      {"link", "add", network.device, "type", "veth", "peer", "name", network.peer},
      // With its broadcast address, as networks set up by DHCP have it: olad's Art-Net plug-in
      // answers polls there, and to no address without it.
      {"address", "add", network.address + "/" + std::to_string(network.prefixLength), "broadcast",
       "+", "dev", network.device},
      {"link", "set", network.device, "multicast", "on", "up"},
      {"link", "set", network.peer, "multicast", "on", "up"},
      multicastRoute(network),
  };
  return runSteps(steps, ipProgram, environment, logFile);
}

std::string setVethDevice(const VethNetwork& network, bool up, const std::string& ipProgram,
                          const std::vector<std::string>& environment, const std::string& logFile) {
  if (!up)
    return runSteps({{"link", "set", network.device, "down"}}, ipProgram, environment, logFile);
  return runSteps({{"link", "set", network.device, "up"}, multicastRoute(network)}, ipProgram,
                  environment, logFile);
}
