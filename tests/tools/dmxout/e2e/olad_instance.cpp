/*
 * Runs an olad under its own configuration and talks to it in two ways: through OLA's command-line
 * tools for listing devices and patching ports, and through the client API for reading a universe.
 * prepare must succeed before start, and start before patching or fetching. The text listing of
 * ola_dev_info is parsed for the device and port ids that ola_patch needs, and the same listing
 * tells start when olad is ready. Failures travel back as text, with an empty string for success,
 * or as an empty optional.
 */
#include "tests/tools/dmxout/e2e/olad_instance.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include <ola/Callback.h>
#include <ola/Constants.h>
#include <ola/DmxBuffer.h>
#include <ola/client/ClientWrapper.h>
#include <ola/client/OlaClient.h>
#include <ola/io/SelectServer.h>

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kStartTimeout{10000};
constexpr milliseconds kToolTimeout{10000};
constexpr unsigned kFetchTimeoutMs = 2000;

// Every plugin of olad 0.10 but the dummy, Art-Net and E1.31 ones, by the prefix of its
// configuration file. A plugin not named here would start with its defaults; start() then finds
// a device it did not ask for and refuses to go on.
constexpr const char* kDisabledPlugins[] = {
    "espnet",           "ftdidmx", "gpio",     "karate",    "kinet",   "milinst", "opendmx",
    "openpixelcontrol", "osc",     "pathport", "renard",    "sandnet", "shownet", "spi",
    "stageprofi",       "uartdmx", "usbdmx",   "usbserial",
};

// A device's line in ola_dev_info's listing, "Device 1: ArtNet [198.18.0.2]": its id and name.
const std::regex kDeviceLine(R"(^Device (\d+): (.*)$)");

// A device of the listing by the start of its name.
std::optional<std::string> findDevice(const std::string& listing, const std::string& prefix) {
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, kDeviceLine) && match[2].str().rfind(prefix, 0) == 0) {
      return match[1];
    }
  }
  return std::nullopt;
}

// The dummy device and its output port in ola_dev_info's listing, when it is the only device:
//   Device 1: Dummy Device
//     port 0, OUT Dummy Port, RDM supported
std::optional<OlaPort> findDummyPort(const std::string& listing, std::string& problem) {
  // "OUT" must follow the port number directly, so input ports are passed over.
  static const std::regex output(R"(^\s+port (\d+), OUT )");
  std::optional<OlaPort> found;
  int devices = 0;
  // Port lines carry no device id; they belong to the device line last seen, which this flag
  // remembers.
  bool inDummy = false;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, kDeviceLine)) {
      ++devices;
      inDummy = match[2] == "Dummy Device";
      // The port stays empty until the first output port below fills it; later output ports are
      // ignored. inDummy is true only once found is set, which makes the access in the next branch
      // valid.
      if (inDummy) found = OlaPort{match[1], ""};
    } else if (inDummy && found->port.empty() && std::regex_search(line, match, output)) {
      found->port = match[1];
    }
  }
  // Checked before the port, so a dummy device beside any other is refused, as is an empty
  // listing.
  if (devices != 1) {
    problem =
        "olad runs " + std::to_string(devices) + " devices, not the dummy one alone:\n" + listing;
    return std::nullopt;
  }
  if (!found || found->port.empty()) {
    problem = "no dummy output port in:\n" + listing;
    return std::nullopt;
  }
  return found;
}

// Receives the reply to one FetchDMX. server must be set before the loop runs, because the
// callback stops that loop whether the reply succeeded or not; done alone tells a good reply from
// a failed one or none.
class UniverseFetch {
 public:
  void received(const ola::client::Result& result, const ola::client::DMXMetadata& /*metadata*/,
                const ola::DmxBuffer& buffer) {
    if (result.Success()) {
      // Get copies only as many slots as the buffer has, so the rest stay 0: a buffer of 24 slots
      // leaves slots 25 to 512 at 0. Callers can therefore index any of the 512.
      slots.assign(ola::DMX_UNIVERSE_SIZE, 0);
      buffer.Get(slots.data(), &length);
      (void)length;
      done = true;
    }
    server->Terminate();
  }

  ola::io::SelectServer* server = nullptr;
  std::vector<std::uint8_t> slots;
  // Goes into Get as the room available and comes back as the number of slots copied.
  unsigned int length = ola::DMX_UNIVERSE_SIZE;
  bool done = false;
};

}  // namespace

bool portAnswers(std::uint16_t port) {
  // Close-on-exec keeps the socket out of programs started meanwhile.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool answered =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answered;
}

// sandbox is kept by reference and must outlive the instance. configDir is built from the member
// workDir, since the parameter of that name has been moved from by then; this relies on workDir
// being declared before configDir.
OladInstance::OladInstance(const Sandbox& sandbox, OlaPrograms programs, std::string workDir,
                           OladPlugins plugins)
    : sandbox(sandbox),
      programs(std::move(programs)),
      plugins(std::move(plugins)),
      workDir(std::move(workDir)),
      configDir(this->workDir + "/olad-config") {}

std::vector<std::string> OladInstance::environment() const {
  std::vector<std::string> variables = {"PATH=" + workDir + "/no-programs", "HOME=" + workDir,
                                        "LC_ALL=C"};
  // A sanitizer build's programs take the suite's sanitizer options along (its suppressions of
  // third-party leaks among them).
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    // Variables that are not set are left out rather than passed on empty.
    if (const char* value = std::getenv(name)) variables.push_back(std::string(name) + "=" + value);
  }
  return variables;
}

std::string OladInstance::log(const std::string& what) const { return workDir + "/" + what; }

std::string OladInstance::prepare() {
  // mkdir also fails when the directory exists, so prepare can succeed only once for a given work
  // folder.
  if (mkdir(configDir.c_str(), 0755) != 0) return "cannot make " + configDir;
  std::vector<std::string> files;
  for (const char* plugin : kDisabledPlugins) {
    files.push_back(configDir + "/ola-" + plugin + ".conf");
    // The temporary stream closes at the end of the statement, so the file is written out before
    // it changes owner or olad reads it.
    std::ofstream(files.back()) << "enabled = false\n";
  }
  // One choice drives the three files below: the dummy plugin is enabled exactly when Art-Net and
  // E1.31 are not.
  const bool network = plugins.networkAddress.has_value();
  files.push_back(configDir + "/ola-dummy.conf");
  std::ofstream(files.back()) << "enabled = " << (network ? "false" : "true") << "\n";
  files.push_back(configDir + "/ola-artnet.conf");
  if (network) {
    std::ofstream(files.back()) << "enabled = true\nip = " << *plugins.networkAddress
                                << "\nnet = " << plugins.artNetNet
                                << "\nsubnet = " << plugins.artNetSubNet << "\n";
  } else {
    std::ofstream(files.back()) << "enabled = false\n";
  }
  files.push_back(configDir + "/ola-e131.conf");
  if (network) {
    std::ofstream(files.back()) << "enabled = true\nip = " << *plugins.networkAddress << "\n";
  } else {
    std::ofstream(files.back()) << "enabled = false\n";
  }
  // The directory itself changes owner along with the files in it.
  files.push_back(configDir);
  if (sandbox.oladUser) {
    for (const std::string& file : files) {
      if (chown(file.c_str(), *sandbox.oladUser, sandbox.oladGroup) != 0) {
        return "cannot hand " + file + " to olad's user";
      }
    }
  }
  return {};
}

std::string OladInstance::start() {
  // This has to come before the launch: afterwards, an answer from another program on the port
  // would pass for this olad's.
  if (portAnswers(ola::OLA_DEFAULT_PORT)) {
    return "something already listens on 127.0.0.1:" + std::to_string(ola::OLA_DEFAULT_PORT) +
           " (another olad?); the test needs that port to itself";
  }
  // Each start has a log of its own, "olad-1.log", then "olad-2.log", so a restart leaves the
  // earlier one to read.
  const std::string logFile = log("olad-" + std::to_string(++starts) + ".log");
  Launch launch{{programs.olad, "--config-dir", configDir, "--no-http", "--no-register-with-dns-sd",
                 "--log-level", "3"},
                environment(),
                logFile,
                sandbox.oladUser,
                sandbox.oladGroup};
  process = ChildProcess(launch);
  if (!process.started()) return "cannot start " + programs.olad;
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  // Stands until devicesReady replaces it, so a timeout reports the latest thing found wrong with
  // the devices.
  std::string problem = "olad did not answer within 10 s";
  // An open port does not yet mean that the devices are listed, so a wrong listing is not final:
  // the loop asks again until the deadline. An unwanted device beside the dummy one is therefore
  // reported only after the full 10 s.
  while (std::chrono::steady_clock::now() < deadline) {
    // An olad that has ended cannot become ready, so its log is returned without waiting for the
    // deadline.
    if (!process.running()) return "olad ended at once:\n" + readFile(logFile);
    // Only our olad can be asked: the port was free before it started.
    if (portAnswers(ola::OLA_DEFAULT_PORT)) {
      const ToolRun listing = runTool({programs.devInfo});
      if (listing.exitCode == 0 && devicesReady(listing.output, problem)) return {};
    }
    std::this_thread::sleep_for(milliseconds(50));
  }
  return problem + "\nolad's log:\n" + readFile(logFile);
}

// With a network address, both devices must be listed, whatever else is there; without one,
// findDummyPort insists on the dummy device alone. problem is written only on failure.
bool OladInstance::devicesReady(const std::string& listing, std::string& problem) const {
  if (!plugins.networkAddress) return findDummyPort(listing, problem).has_value();
  if (findDevice(listing, "ArtNet") && findDevice(listing, "E1.31")) return true;
  problem = "olad lists no Art-Net and E1.31 devices:\n" + listing;
  return false;
}

// The device id is looked up afresh on each call, while port goes to ola_patch as given, without
// being compared with the listing.
std::string OladInstance::patchInput(const std::string& devicePrefix, int port,
                                     std::uint32_t universe) {
  const ToolRun listing = runTool({programs.devInfo});
  if (listing.exitCode != 0) return "ola_dev_info failed:\n" + listing.output;
  const auto device = findDevice(listing.output, devicePrefix);
  if (!device) return "no " + devicePrefix + " device in:\n" + listing.output;
  return patch({*device, std::to_string(port)}, true, universe);
}

std::string OladInstance::patchDummyOutput(std::uint32_t universe) {
  const ToolRun listing = runTool({programs.devInfo});
  if (listing.exitCode != 0) return "ola_dev_info failed:\n" + listing.output;
  std::string problem;
  // Yields both ids, and fills problem when the dummy device is not alone or has no output port.
  const auto dummy = findDummyPort(listing.output, problem);
  if (!dummy) return problem;
  return patch(*dummy, false, universe);
}

std::string OladInstance::patch(const OlaPort& port, bool input, std::uint32_t universe) {
  // Output port 0 of device 1 on universe 5 gives "--device 1 --port 0 --universe 5"; an input
  // port has "--input" before "--universe".
  std::vector<std::string> args{programs.patch, "--device", port.device, "--port", port.port};
  if (input) args.emplace_back("--input");
  args.insert(args.end(), {"--universe", std::to_string(universe)});
  const ToolRun patched = runTool(std::move(args));
  if (patched.exitCode != 0) return "ola_patch failed:\n" + patched.output;
  return {};
}

// Unlike olad in start, the tools are launched with no user given. The counter gives each run its
// own log, so the output of an earlier tool is not overwritten.
ToolRun OladInstance::runTool(std::vector<std::string> args) {
  Launch launch{std::move(args), environment(), {}, {}, 0};
  return runProgram(launch, log("tool-" + std::to_string(++toolRuns) + ".log"), kToolTimeout);
}

std::optional<std::vector<std::uint8_t>> OladInstance::fetchUniverse(std::uint32_t universe) {
  if (!process.running()) return std::nullopt;
  // false turns off the client's own starting of an olad when it finds none. The wrapper is new
  // for each call, so no connection is carried over from before a restart.
  ola::client::OlaClientWrapper wrapper(false);
  if (!wrapper.Setup()) return std::nullopt;
  // The callback keeps a pointer to this local, which stays valid because Run returns before the
  // function does.
  UniverseFetch fetch;
  fetch.server = wrapper.GetSelectServer();
  // Without this timeout, Run would not return if the reply never came. It must be registered
  // before Run, which blocks until one of the two callbacks terminates it.
  fetch.server->RegisterSingleTimeout(
      kFetchTimeoutMs, ola::NewSingleCallback(fetch.server, &ola::io::SelectServer::Terminate));
  wrapper.GetClient()->FetchDMX(universe, ola::NewSingleCallback(&fetch, &UniverseFetch::received));
  fetch.server->Run();
  // Covers both a reply that reports failure and a timeout; the caller cannot tell them apart.
  if (!fetch.done) return std::nullopt;
  return fetch.slots;
}
