#pragma once

#include <string>
#include <vector>

// A network for receivers that ignore the loopback interface (olad's Art-Net and E1.31 plugins
// do): a veth pair made inside the test's own network namespace, one end with an address, and a
// route that sends multicast through it. The kernel has no dummy link type here, and a veth pair
// needs no peer namespace: traffic to the address stays on this machine, multicast comes back
// through the multicast loop. Nothing leaves the namespace, which goes with the test process.
struct VethNetwork {
  std::string device = "dmxveth0";
  std::string peer = "dmxveth1";
  // An address of the range set aside for network tests, on device.
  std::string address = "198.18.0.2";
  int prefixLength = 24;
};

// Makes the network with ip(8); empty when it worked, else why not. Only in a private network
// namespace (the caller checks).
std::string makeVethNetwork(const VethNetwork& network, const std::string& ipProgram,
                            const std::vector<std::string>& environment,
                            const std::string& logFile);

// Takes the device down, which takes its address and the multicast route with it, or brings it
// up again with both; empty when it worked, else why not.
std::string setVethDevice(const VethNetwork& network, bool up, const std::string& ipProgram,
                          const std::vector<std::string>& environment, const std::string& logFile);
