// Wireshark's dissectors read every packet dmxout sends for discovery and sync as it is meant:
// each packet is encoded here, written into a capture file as a UDP datagram, and decoded by
// tshark, field by field, with no malformed packet and no expert warning. Without tshark the
// test skips, and fails where peers are required (CI).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/peers_required.h"
#include "tests/support/work_folder.h"
#include "tools/dmxout/artnet/artnet_packet.h"
#include "tools/dmxout/artnet/controller_replies.h"
#include "tools/dmxout/artnet/poll_packets.h"
#include "tools/dmxout/sacn/e131_packet.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Fields = std::map<std::string, std::string>;

constexpr Ipv4Address kSource = 0xC6120001;     // 198.18.0.1
constexpr Ipv4Address kBroadcast = 0xC61200FF;  // 198.18.0.255
// Appears in two spellings among the expected values, with dashes in acn.cid and without them
// inside data.data, so a change here has to be made in both.
const Cid kCid = {0x6E, 0x0D, 0x2B, 0x9C, 0x0F, 0x1A, 0x4B, 0x3C,
                  0x8D, 0x4E, 0x5F, 0x6A, 0x7B, 0x8C, 0x9D, 0x0E};

// High byte first, as network headers need it; bits above the lowest 16 are dropped.
void put16(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void put32(Bytes& out, std::uint32_t value) {
  put16(out, value >> 16);
  put16(out, value & 0xFFFF);
}

// For the capture file's own headers. A reader learns their byte order from the magic number,
// stored here as D4 C3 B2 A1, so the header fields must all be written through this function.
void putLittle32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// An IPv4 header with its checksum, a UDP header without one, and the payload.
Bytes udpDatagram(Ipv4Address to, std::uint16_t port, std::span<const std::uint8_t> payload) {
  Bytes ip;
  const auto total = static_cast<unsigned>(20 + 8 + payload.size());
  put16(ip, 0x4500);
  put16(ip, total);
  put16(ip, 0);       // identification
  put16(ip, 0x4000);  // don't fragment
  put16(ip, 0x4011);  // TTL 64, UDP
  put16(ip, 0);       // checksum, below
  put32(ip, kSource);
  put32(ip, to);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < ip.size(); i += 2) sum += (ip[i] << 8) | ip[i + 1];
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  ip[10] = static_cast<std::uint8_t>(~sum >> 8);
  ip[11] = static_cast<std::uint8_t>(~sum);
  put16(ip, port);  // from the protocol's port, as dmxout sends where it can
  put16(ip, port);
  put16(ip, static_cast<unsigned>(8 + payload.size()));
  // Zero means "no checksum" for UDP over IPv4, so there is none to be found wrong.
  put16(ip, 0);
  ip.insert(ip.end(), payload.begin(), payload.end());
  return ip;
}

// A pcap file of raw IPv4 packets, a second apart.
void writeCapture(const std::string& path, const std::vector<Bytes>& packets) {
  Bytes file;
  putLittle32(file, 0xA1B2C3D4);
  // Two 16-bit fields in one write: the bytes 02 00 04 00 are major 2 and minor 4.
  putLittle32(file, 2 | (4 << 16));  // version 2.4
  putLittle32(file, 0);
  putLittle32(file, 0);
  putLittle32(file, 65535);
  putLittle32(file, 228);  // LINKTYPE_IPV4
  std::uint32_t second = 0;
  for (const Bytes& packet : packets) {
    putLittle32(file, ++second);
    putLittle32(file, 0);
    // First the length stored, then the length on the wire; they are equal because no packet is
    // cut.
    putLittle32(file, static_cast<std::uint32_t>(packet.size()));
    putLittle32(file, static_cast<std::uint32_t>(packet.size()));
    file.insert(file.end(), packet.begin(), packet.end());
  }
  // The temporary stream closes at the end of this statement, so the file is complete before
  // tshark opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

template <typename Packet>
Bytes bytes(const Packet& packet) {
  const auto span = bytesOf(packet);
  return {span.begin(), span.end()};
}

struct DecodeCase {
  const char* name;
  Bytes payload;
  Ipv4Address to;
  std::uint16_t port;
  Fields expected;  // what tshark shows; only these fields are asked for
};

Bytes artPoll() {
  ArtPollPacket packet{};
  encodeArtPoll(packet);
  return bytes(packet);
}

Bytes controllerReply() {
  // 289 and 291 are ports 1 and 3 of net 1, sub-net 2. An ArtPollReply has one net and one sub-net
  // for up to four ports, so both fit into the first packet, the one returned.
  ControllerReplies replies(std::vector<std::uint32_t>{289, 291});
  std::vector<ArtPollReplyPacket> packets;
  replies.answer({}, {kSource, "dmxout (DMX Bridge) on studio", 0x0100, 44}, packets);
  return bytes(packets.at(0));
}

Bytes artSync() {
  ArtSyncPacket packet{};
  encodeArtSync(packet);
  return bytes(packet);
}

Bytes sacnData() {
  E131DataPacket packet{};
  // The first 7 is the universe, 42 the sequence number and the last 7 the synchronization
  // address, which tshark shows as acn.dmx.reserved. The expected count of 513 is the start code
  // and 512 slots.
  encodeE131Data(packet, {kCid, "dmxout"}, 7, 100, 42, 0, Universe{}, 7);
  return bytes(packet);
}

Bytes sacnSync() {
  E131SyncPacket packet{};
  // Sequence number 9 and synchronization address 7 stand near the end of the expected data.data
  // as 09 0007. The packet has 49 bytes, so udp.length is 8 + 49 = 57.
  encodeE131Sync(packet, kCid, 9, 7);
  return bytes(packet);
}

std::vector<DecodeCase> cases() {
  return {
      {"ArtPoll",
       artPoll(),
       kBroadcast,
       kArtNetPort,
       {{"artnet.header.opcode", "0x2000"},
        {"artnet.header.protver", "14"},
        {"artnet.poll.talktome", "0x02"},
        {"artnet.poll.talktome_reply_change", "1"},
        {"artnet.poll.talktome_targeted", "0"},
        {"artnet.poll.target_port_top", "0"},
        {"artnet.poll.target_port_bottom", "0"}}},
      {"ArtPollReply",
       controllerReply(),
       kBroadcast,
       kArtNetPort,
       {{"artnet.header.opcode", "0x2100"},
        {"artnet.poll_reply.ip_address", "198.18.0.1"},
        {"artnet.poll_reply.port_nr", "6454"},
        {"artnet.poll_reply.versinfo", "0x0100"},
        {"artnet.poll_reply.netswitch", "0x01"},
        {"artnet.poll_reply.subswitch", "0x02"},
        {"artnet.poll_reply.short_name", "dmxout"},
        {"artnet.poll_reply.long_name", "dmxout (DMX Bridge) on studio"},
        {"artnet.poll_reply.node_report", "#0001 [0000] dmxout sends 2 Port-Addresses"},
        {"artnet.poll_reply.num_ports", "2"},
        {"artnet.poll_reply.port_types_1", "0x40"},
        {"artnet.poll_reply.port_types_2", "0x40"},
        {"artnet.poll_reply.port_types_3", "0x00"},
        {"artnet.poll_reply.good_input_1", "0x80"},
        {"artnet.poll_reply.good_output_1", "0x00"},
        {"artnet.poll_reply.swin_1_universe", "289"},
        {"artnet.poll_reply.swin_2_universe", "291"},
        {"artnet.poll_reply.style", "0x01"},
        {"artnet.poll_reply.bind_ip_address", "198.18.0.1"},
        {"artnet.poll_reply.bind_index", "0x01"},
        {"artnet.poll_reply.addrsupport", "0x01"}}},
      {"ArtSync",
       artSync(),
       kBroadcast,
       kArtNetPort,
       {{"artnet.header.opcode", "0x5200"}, {"artnet.header.protver", "14"}}},
      {"E1.31 data with a synchronization address",
       sacnData(),
       0xEFFF0007,
       kSacnPort,
       {{"acn.cid", "6e0d2b9c-0f1a-4b3c-8d4e-5f6a7b8c9d0e"},
        {"acn.dmx.universe", "7"},
        {"acn.dmx.seq_number", "42"},
        {"acn.dmx.reserved", "7"},
        {"acn.dmx.count", "513"}}},
      // Wireshark 4.0 knows no synchronization packet: it shows it as data, and the test reads
      // it as the receivers do.
      {"E1.31 synchronization",
       sacnSync(),
       0xEFFF0007,
       kSacnPort,
       {{"udp.length", "57"},
        {"data.data", "001000004153432d45312e3137000000702100000008" +
                          std::string("6e0d2b9c0f1a4b3c8d4e5f6a7b8c9d0e700b00000001090007") +
                          "0000"}}},
  };
}

// Every field any case asks for, and those that tell of a fault.
std::vector<std::string> fieldNames(const std::vector<DecodeCase>& all) {
  // The order matters: this list becomes the -e options and later assigns the columns of the
  // output to names.
  std::vector<std::string> names = {"frame.number", "_ws.malformed", "_ws.expert.message"};
  for (const DecodeCase& c : all) {
    for (const auto& [name, value] : c.expected) {
      // Several cases ask for the same field, such as artnet.header.opcode; it must become one
      // column.
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  return names;
}

}  // namespace

TEST(WiresharkDecodes, EveryDiscoveryAndSyncPacketField) {
  const char* tshark = TSHARK_PROGRAM;
  if (tshark[0] == '\0') {
    if (peersRequired()) FAIL() << "tshark is not installed: apt-get install tshark";
    GTEST_SKIP() << "TSHARK MISSING: apt-get install tshark";
  }
  const WorkFolder work("dmxout_dissector");
  ASSERT_TRUE(work.made());
  const std::vector<DecodeCase> all = cases();
  std::vector<Bytes> packets;
  for (const DecodeCase& c : all) packets.push_back(udpDatagram(c.to, c.port, c.payload));
  const std::string capture = work.path() + "/packets.pcap";
  writeCapture(capture, packets);

  const std::vector<std::string> names = fieldNames(all);
  // HOME points into the work folder to keep a user's own Wireshark preferences from changing what
  // is decoded. The acn options turn on recognition of ACN packets by their content and the
  // decoding of their DMX data.
  Launch launch{{tshark, "-r", capture, "--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE",
                 "-T", "fields", "-E", "separator=|"},
                {"HOME=" + work.path(), "LC_ALL=C"},
                {},
                {},
                0};
  for (const std::string& name : names) {
    launch.args.emplace_back("-e");
    launch.args.push_back(name);
  }
  // Errors go to a file of their own, since the lines of standard output are read as rows.
  launch.errorFile = work.path() + "/tshark.err";
  const ToolRun run = runProgram(launch, work.path() + "/tshark.out", std::chrono::seconds(60));
  ASSERT_EQ(run.exitCode, 0) << run.output << readFile(launch.errorFile);

  std::vector<Fields> rows;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    Fields row;
    std::istringstream values(line);
    // Splits in the order of the -e options. A line starting 1|||0x2000|14 gives frame.number 1,
    // two empty fault fields, then the OpCode and the version. A column missing at the end stays
    // empty.
    for (const std::string& name : names) std::getline(values, row[name], '|');
    rows.push_back(row);
  }
  // ASSERT, because the loop below uses one index for both lists: the capture has one packet per
  // case, in the same order.
  ASSERT_EQ(rows.size(), all.size()) << run.output;
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].name);
    EXPECT_EQ(rows[i]["_ws.malformed"], "");
    EXPECT_EQ(rows[i]["_ws.expert.message"], "");
    // Compares the fields this case names; columns asked for by other cases are passed over.
    for (const auto& [name, value] : all[i].expected) EXPECT_EQ(rows[i][name], value) << name;
  }
  work.finish(!HasFailure(), "the capture and tshark's output");
}
