#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/tools/dmxout/e2e/sandbox.h"

// The paths of OLA's programs the tests run.
struct OlaPrograms {
  std::string olad;
  std::string devInfo;
  std::string patch;
};

// The plugins an olad runs: the dummy one alone (the default), or the Art-Net and E1.31 ones,
// whose ports listen on the interface with the given address (olad ignores the loopback
// interface for them).
struct OladPlugins {
  std::optional<std::string> networkAddress;
  // The Art-Net net and sub-net of every Art-Net port: an input port patched to OLA universe U
  // listens on Port-Address net:subNet:(U & 15).
  int artNetNet = 0;
  int artNetSubNet = 0;
};

// A port of a device, by the ids ola_dev_info shows and ola_patch takes.
struct OlaPort {
  std::string device;
  std::string port;
};

// One olad for the tests: its own configuration directory with only the plugins asked for
// enabled, started as an unprivileged user; its RPC port listens on 127.0.0.1, and the web server
// is off.
class OladInstance {
 public:
  OladInstance(const Sandbox& sandbox, OlaPrograms programs, std::string workDir,
               OladPlugins plugins = {});

  // Writes the configuration; empty when it could, else why not.
  std::string prepare();
  // Starts olad and waits until its devices are there (the dummy one alone, or the Art-Net and
  // the E1.31 one); empty when they are, else why not.
  std::string start();
  // Ends olad at once, as a crash or kill -9 would.
  void kill() { process.kill(); }
  bool running() { return process.running(); }
  [[nodiscard]] pid_t id() const { return process.id(); }

  // Patches the dummy device's output port to universe, the ids looked up with ola_dev_info;
  // empty when it worked, else why not.
  std::string patchDummyOutput(std::uint32_t universe);
  // Patches input port `port` of the device whose name starts with devicePrefix ("ArtNet",
  // "E1.31") to universe; empty when it worked, else why not.
  std::string patchInput(const std::string& devicePrefix, int port, std::uint32_t universe);

  // The 512 slots olad holds for universe, read with OLA's client API; nothing when olad
  // cannot be asked or knows no such universe.
  std::optional<std::vector<std::uint8_t>> fetchUniverse(std::uint32_t universe);

  // The environment of every program the tests run: OLA's command-line clients start an olad of
  // their own when they find none, and a PATH without olad on it stops that.
  [[nodiscard]] std::vector<std::string> environment() const;

 private:
  // Patches port, as an input port when input, to universe with ola_patch; empty when it
  // worked, else why not.
  std::string patch(const OlaPort& port, bool input, std::uint32_t universe);
  ToolRun runTool(std::vector<std::string> args);
  [[nodiscard]] std::string log(const std::string& what) const;
  [[nodiscard]] bool devicesReady(const std::string& listing, std::string& problem) const;

  const Sandbox& sandbox;
  OlaPrograms programs;
  OladPlugins plugins;
  std::string workDir;
  std::string configDir;
  ChildProcess process;
  int starts = 0;
  int toolRuns = 0;
};

// True when something accepts connections on 127.0.0.1:port.
bool portAnswers(std::uint16_t port);
