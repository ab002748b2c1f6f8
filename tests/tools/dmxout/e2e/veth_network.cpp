#include "tests/tools/dmxout/e2e/veth_network.h"

#include <chrono>

#include "tests/tools/dmxout/e2e/child_process.h"

std::string makeVethNetwork(const VethNetwork& network, const std::string& ipProgram,
                            const std::vector<std::string>& environment,
                            const std::string& logFile) {
  const std::vector<std::vector<std::string>> steps = {
      {"link", "add", network.device, "type", "veth", "peer", "name", network.peer},
      {"address", "add", network.address + "/" + std::to_string(network.prefixLength), "dev",
       network.device},
      {"link", "set", network.device, "multicast", "on", "up"},
      {"link", "set", network.peer, "multicast", "on", "up"},
      {"route", "add", "239.0.0.0/8", "dev", network.device},
  };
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
