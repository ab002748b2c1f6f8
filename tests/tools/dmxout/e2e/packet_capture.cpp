/*
 * Runs tshark twice: live, to write the packets to a file, and afterwards, to turn that file into
 * rows of named fields. The constructor starts the capture, started() sends probes until both
 * interfaces show them, and finish() ends the process so that the file is complete. Only then
 * should decodeCapture read it. The live run's log is the link between the process and the waiting
 * test, since shows() looks for destinations there.
 */
#include "tests/tools/dmxout/e2e/packet_capture.h"

#include <csignal>
#include <sstream>
#include <thread>

#include "tests/tools/dmxout/e2e/e2e_steps.h"

namespace {

using std::chrono::milliseconds;

// The capture filter takes ports 6454 and 5568 only, so a probe must go to one of them to be seen.
// The probes therefore end up in the capture file as well.
constexpr std::uint16_t kProbePort = 5568;

}  // namespace

const std::vector<std::string> kCaptureFields = {
    "frame.number",
    "ip.dst",
    "udp.srcport",
    "udp.dstport",
    "artnet.header.opcode",
    "artnet.header.protver",
    "artnet.output.sequence",
    "artnet.output.universe",
    "artnet.output.length",
    "acn.cid",
    "acn.dmx.priority",
    "acn.dmx.seq_number",
    "acn.dmx.universe",
    "acn.dmx.count",
    "acn.dmx.option_s",
    "acn.dmx.start_code2",
    "acn.dmx.source_name",
    "_ws.expert.message",
    "_ws.malformed.expert",
    "udp.payload",
};

PacketCapture::PacketCapture(CaptureSetup setup) : setup(std::move(setup)) {
  // The parameter hides the member of the same name and has been moved from, so the settings are
  // read through this.
  const CaptureSetup& s = this->setup;
  process = ChildProcess(
      {{s.tshark, "-i", "lo", "-i", s.network.device, "-f", "udp port 6454 or udp port 5568", "-w",
        s.file, "-P", "-l", "-T", "fields", "-e", "ip.dst"},
       s.environment,
       s.log,
       {},
       0});
  SocketSettings settings;
  // Sends the multicast probe out by the veth device, the second interface captured.
  settings.multicastInterface = parseIpv4(s.network.address);
  (void)probe.open(settings);
}

testing::AssertionResult PacketCapture::started() {
  const std::uint8_t junk[] = {'p', 'r', 'o', 'b', 'e'};
  const auto deadline = std::chrono::steady_clock::now() + kArrival;
  // Each destination stands for one interface: the veth address for loopback, the group for the
  // veth device. Probes sent before the capture runs are lost, so both are sent again every 20 ms.
  while (!shows(setup.network.address) || !shows(kProbeGroup)) {
    if (!process.running() || std::chrono::steady_clock::now() > deadline) {
      return testing::AssertionFailure() << "tshark did not start capturing:\n"
                                         << readFile(setup.log);
    }
    (void)probe.sendTo({*parseIpv4(setup.network.address), kProbePort}, junk);
    (void)probe.sendTo({*parseIpv4(kProbeGroup), kProbePort}, junk);
    std::this_thread::sleep_for(milliseconds(20));
  }
  return testing::AssertionSuccess();
}

bool PacketCapture::finish() {
  std::this_thread::sleep_for(milliseconds(750));
  return process.stop(SIGINT, milliseconds(5000)) == 0;
}

bool PacketCapture::shows(const std::string& destination) const {
  return ("\n" + readFile(setup.log)).find("\n" + destination + "\n") != std::string::npos;
}

std::vector<CapturedRow> decodeCapture(const CaptureSetup& setup, const std::string& logFile,
                                       std::string& problem) {
  std::vector<std::string> args = {setup.tshark,
                                   "-r",
                                   setup.file,
                                   "--enable-heuristic",
                                   "acn",
                                   "-o",
                                   "acn.dmx_enable:TRUE",
                                   "-Y",
                                   "udp && !icmp",
                                   "-T",
                                   "fields",
                                   "-E",
                                   "separator=|"};
  for (const std::string& field : kCaptureFields) {
    args.emplace_back("-e");
    args.push_back(field);
  }
  const ToolRun run =
      runProgram({args, setup.environment, {}, {}, 0}, logFile, milliseconds(30000));
  if (run.exitCode != 0) problem = "tshark -r failed:\n" + run.output;
  std::vector<CapturedRow> rows;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    // Rows start with the frame number; tshark's own notes do not.
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    CapturedRow row;
    std::istringstream values(line);
    // An empty field still gets its key, with empty text, so at() finds each listed field in a
    // row.
    for (const std::string& field : kCaptureFields) std::getline(values, row[field], '|');
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::uint8_t> hexBytes(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  // Takes two digits at a time: "0aff" gives 10 and 255. A last digit without a partner is left
  // out.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

int fieldNumber(const CapturedRow& row, const std::string& field) {
  // Base 0 lets the prefix choose: "0x10" gives 16 and "16" gives 16. Empty text throws
  // std::invalid_argument.
  return std::stoi(row.at(field), nullptr, 0);
}
