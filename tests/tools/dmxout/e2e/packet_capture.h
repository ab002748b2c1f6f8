#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/tools/dmxout/e2e/veth_network.h"
#include "tools/dmxout/net/network.h"

// tshark capturing what dmxout sends, and Wireshark's dissectors decoding it afterwards.

struct CaptureSetup {
  std::string tshark;  // the program
  VethNetwork network;
  std::vector<std::string> environment;
  std::string file;  // the capture
  std::string log;   // tshark's own output
};

// tshark capturing on the loopback interface (unicast to the veth address stays there) and on
// the veth device (multicast leaves by it): each packet shows once. It also prints the
// destination of each packet as it comes, which tells when the capture really runs.
class PacketCapture {
 public:
  explicit PacketCapture(CaptureSetup setup);

  // Waits until tshark captures on both interfaces: "Capturing on" comes a little before that,
  // so probes (not ACN, not Art-Net: shown as data) go to both until tshark shows them.
  testing::AssertionResult started();

  // Ends the capture, which writes the file; true when tshark ended cleanly. dumpcap hands on
  // what the kernel caught every quarter of a second or so, and what it has not taken when it
  // stops is lost: the last packets get that long first.
  bool finish();

  [[nodiscard]] const std::string& file() const { return setup.file; }

 private:
  static constexpr const char* kProbeGroup = "239.255.0.99";

  [[nodiscard]] bool shows(const std::string& destination) const;

  CaptureSetup setup;
  ChildProcess process;
  UdpSocket probe;
};

// One decoded packet: field name -> the text tshark shows for it.
using CapturedRow = std::map<std::string, std::string>;

// The fields decodeCapture gives every row.
extern const std::vector<std::string> kCaptureFields;

// Decodes the capture with Wireshark's dissectors: Art-Net with no option, E1.31 with ACN's
// heuristic and its DMX decoding switched on. problem says why when tshark failed.
std::vector<CapturedRow> decodeCapture(const CaptureSetup& setup, const std::string& logFile,
                                       std::string& problem);

// The bytes of a hex text such as udp.payload's.
std::vector<std::uint8_t> hexBytes(const std::string& hex);
// A field as a number, decimal or 0x hex.
int fieldNumber(const CapturedRow& row, const std::string& field);
