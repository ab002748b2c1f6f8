/*
 * Drives the Art-Net and sACN senders through connect, send, end of frame and disconnect against a
 * fake socket that records what was opened and sent. Tests set route or send errors in the record
 * to play a failing network, and move a manual clock where time matters. Expectations read the
 * recorded datagrams at fixed packet offsets, and compare the status lines a sender gives for its
 * state. A sender must be connected before it sends, and connected again after a failure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "tests/tools/dmxout/fake_socket.h"
#include "tests/tools/dmxout/packet_bytes.h"
#include "tools/dmxout/artnet/artnet_sender.h"
#include "tools/dmxout/sacn/cid.h"
#include "tools/dmxout/sacn/sacn_sender.h"

// The network senders against a fake socket: what goes where, how sequences run, and how a
// network that fails is answered.

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr Ipv4Address kNode = 0x0A000014;       // 10.0.0.20
constexpr Ipv4Address kReceiver = 0x0A00001E;   // 10.0.0.30
constexpr Ipv4Address kInterface = 0x0A000001;  // 10.0.0.1

Universe filled(std::uint8_t value) {
  Universe slots;
  slots.fill(value);
  return slots;
}

// Tells data packets by their size of 638 bytes. This holds for the short universe lists used
// here; a discovery packet with 259 universes would be 120 + 518 = 638 bytes as well.
bool isE131Data(const SocketRecord::Datagram& datagram) {
  return datagram.bytes.size() == sizeof(E131DataPacket);
}

std::vector<SocketRecord::Datagram> dataPackets(const SocketRecord& record) {
  std::vector<SocketRecord::Datagram> data;
  for (const auto& datagram : record.sent) {
    if (isE131Data(datagram)) data.push_back(datagram);
  }
  return data;
}

// Counts every datagram that is not a data packet, which in these tests means the discovery
// packets.
std::size_t discoveryCount(const SocketRecord& record) {
  return record.sent.size() - dataPackets(record).size();
}

// One sACN sender for universe 7 with the record and clock it works on. It multicasts unless a
// unicast address is given, and numbers its packets from firstSequence.
struct SacnFixture {
  explicit SacnFixture(std::optional<Ipv4Address> unicast = std::nullopt,
                       std::uint8_t firstSequence = 250) {
    SacnSender::Setup setup;
    setup.source = {deriveCid("studio", 7), "dmxout on studio"};
    setup.streams = {{7, std::make_shared<SacnSequence>(firstSequence)}};
    setup.unicast = unicast;
    setup.socket.multicastInterface = kInterface;
    setup.socket.multicastTtl = 3;
    sender = std::make_unique<SacnSender>(fakeSocket(record), setup, clock);
  }

  // One frame of universe 7, as the loop sends it.
  bool sendFrame(int priority, const Universe& slots) {
    // endFrame runs only if the send succeeded. It is also the call that sends a discovery packet
    // when one is due, so a test that leaves it out sees data packets alone.
    return sender->send(7, priority, slots) && sender->endFrame();
  }

  // The sender is built on the record and the clock, so both are declared before it: members are
  // destroyed in reverse order, and the sender goes first.
  SocketRecord record;
  ManualClock clock;
  std::unique_ptr<SacnSender> sender;
};

}  // namespace

TEST(ArtNetSender, SendsArtDmxToPort6454OfTheNodeWithBroadcastAllowed) {
  SocketRecord record;
  ArtNetSender sender(fakeSocket(record), kNode);
  ASSERT_TRUE(sender.connect());
  ASSERT_TRUE(sender.send(0x121, 100, filled(9)));

  ASSERT_EQ(record.opens.size(), 1U);
  EXPECT_TRUE(record.opens[0].broadcast);
  ASSERT_EQ(record.sent.size(), 1U);
  EXPECT_EQ(record.sent[0].to.address, kNode);
  EXPECT_EQ(record.sent[0].to.port, 6454);
  const auto& bytes = record.sent[0].bytes;
  ASSERT_EQ(bytes.size(), sizeof(ArtDmxPacket));
  // The Port-Address goes out low byte first: 0x121 becomes 0x21, then 0x01. The same number,
  // split into 7, 4 and 4 bits, gives net 1, sub-net 2 and universe 1 in the status line below.
  EXPECT_EQ(bytes[14], 0x21);
  EXPECT_EQ(bytes[15], 0x01);
  EXPECT_EQ(bytes[18], 9);
  const std::uint32_t one[] = {0x121};
  EXPECT_EQ(sender.startedLine(one, false, 44),
            "sending Art-Net to 10.0.0.20: Port-Address 289 (net 1, sub-net 2, universe 1), 44 "
            "frames a second");
  // With several addresses the line gives plain numbers, joins neighbours into a range and leaves
  // 8 on its own.
  const std::uint32_t several[] = {0, 1, 2, 3, 8};
  EXPECT_EQ(sender.startedLine(several, true, 44),
            "sending again Art-Net to 10.0.0.20: Port-Addresses 0-3, 8, 44 frames a second");
}

TEST(ArtNetSender, NumbersPacketsFrom1AndWrapsPast255To1) {
  SocketRecord record;
  ArtNetSender sender(fakeSocket(record), kNode);
  ASSERT_TRUE(sender.connect());
  // 256 packets are one more than there are sequence numbers from 1 to 255, so the last one shows
  // the wrap. Zero is skipped because in Art-Net it tells the node that sequencing is off.
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(sender.send(0, 100, Universe{}));

  ASSERT_EQ(record.sent.size(), 256U);
  EXPECT_EQ(record.sent[0].bytes[12], 1);
  EXPECT_EQ(record.sent[254].bytes[12], 255);
  EXPECT_EQ(record.sent[255].bytes[12], 1);
}

// A node orders the packets of each of its ports by that port's own sequence.
TEST(ArtNetSender, NumbersThePacketsOfEachPortAddressOnTheirOwn) {
  SocketRecord record;
  ArtNetSender sender(fakeSocket(record), kNode);
  ASSERT_TRUE(sender.connect());
  for (int frame = 0; frame < 3; ++frame) {
    for (const std::uint32_t portAddress : {0U, 1U, 0x7FFFU}) {
      ASSERT_TRUE(sender.send(portAddress, 100, Universe{}));
    }
  }

  ASSERT_EQ(record.sent.size(), 9U);
  for (std::size_t i = 0; i < record.sent.size(); ++i) {
    // The three addresses take turns, so packets 0 to 2 carry 1, packets 3 to 5 carry 2 and
    // packets 6 to 8 carry 3. A counter shared by the addresses would run from 1 to 9 instead.
    EXPECT_EQ(record.sent[i].bytes[12], 1 + i / 3) << i;
  }
  // 0x7FFF is the highest 15-bit Port-Address, so its high byte is 0x7F.
  EXPECT_EQ(record.sent[2].bytes[14], 0xFF);
  EXPECT_EQ(record.sent[2].bytes[15], 0x7F);
}

TEST(UdpDestinations, ANetworkWithoutRouteIsUnreachableAndSaidWithTheSystemsReason) {
  SocketRecord record;
  record.routeError = ENETUNREACH;
  ArtNetSender sender(fakeSocket(record), kNode);

  EXPECT_FALSE(sender.connect());
  EXPECT_FALSE(record.open) << "the socket is closed again";
  EXPECT_EQ(sender.unreachableLine(), "cannot send Art-Net to 10.0.0.20: " +
                                          describeNetworkError(ENETUNREACH) + "; retrying");
  // Once the route is back, the same sender connects without being built anew.
  record.routeError = 0;
  EXPECT_TRUE(sender.connect());
}

TEST(UdpDestinations, AFailedSendClosesTheSocketUntilTheNextConnect) {
  SocketRecord record;
  // The error is used up by the first send, so the send after the reconnect goes through.
  record.sendErrors = {ENETDOWN};
  ArtNetSender sender(fakeSocket(record), kNode);
  ASSERT_TRUE(sender.connect());

  EXPECT_FALSE(sender.send(0, 100, Universe{}));
  EXPECT_FALSE(record.open);
  EXPECT_EQ(sender.lostLine(),
            "cannot send Art-Net to 10.0.0.20: " + describeNetworkError(ENETDOWN) + "; retrying");
  // This failure comes from the closed socket and not from a network error: send does not reopen
  // it, that is left to connect.
  EXPECT_FALSE(sender.send(0, 100, Universe{})) << "nothing goes out while it is closed";
  ASSERT_TRUE(sender.connect());
  EXPECT_TRUE(sender.send(0, 100, Universe{}));
  // Neither failed send left a datagram in the record.
  EXPECT_EQ(record.sent.size(), 1U);
}

TEST(SacnSender, MulticastsToTheUniversesGroupThroughTheChosenInterface) {
  SacnFixture sacn;
  ASSERT_TRUE(sacn.sender->connect());
  ASSERT_TRUE(sacn.sendFrame(150, filled(3)));

  ASSERT_EQ(sacn.record.opens.size(), 1U);
  EXPECT_EQ(sacn.record.opens[0].multicastInterface, kInterface);
  EXPECT_EQ(sacn.record.opens[0].multicastTtl, 3);
  const auto data = dataPackets(sacn.record);
  ASSERT_EQ(data.size(), 1U);
  EXPECT_EQ(data[0].to.address, 0xEFFF0007U);  // 239.255.0.7
  EXPECT_EQ(data[0].to.port, 5568);
  EXPECT_EQ(data[0].bytes[108], 150);
  EXPECT_EQ(big16(data[0].bytes, 113), 7U);
  EXPECT_EQ(data[0].bytes[126], 3);
  const std::uint32_t universes[] = {7};
  // The setup names no priority; the 150 in the line is that of the frame sent above, so the line
  // is read after the first frame.
  EXPECT_EQ(sacn.sender->startedLine(universes, true, 44),
            "sending again sACN to 239.255.0.7 (multicast): universe 7 at priority 150, 44 "
            "frames a second");
}

TEST(SacnSender, NumbersItsPacketsOnFromTheFirstSequenceThroughZero) {
  SacnFixture sacn(std::nullopt, 254);
  ASSERT_TRUE(sacn.sender->connect());
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(sacn.sendFrame(100, Universe{}));

  const auto data = dataPackets(sacn.record);
  ASSERT_EQ(data.size(), 4U);
  // sACN sequences use all 256 values, so 255 is followed by 0, unlike those of Art-Net.
  const std::uint8_t expected[] = {254, 255, 0, 1};
  for (std::size_t i = 0; i < data.size(); ++i) EXPECT_EQ(data[i].bytes[111], expected[i]) << i;
}

TEST(SacnSender, SharesTheSequenceOfItsUniverseWithTheOtherSendersOfIt) {
  SocketRecord multicastRecord;
  SocketRecord unicastRecord;
  ManualClock clock;
  SacnSender::Setup setup;
  setup.source = {deriveCid("studio", 7), "dmxout on studio"};
  // Both senders are built from this one setup, so they hold the same sequence object through the
  // shared pointer. If each had its own counter, a receiver that gets both streams from one CID
  // would see every number twice.
  setup.streams = {{7, std::make_shared<SacnSequence>(100)}};
  SacnSender multicast(fakeSocket(multicastRecord), setup, clock);
  setup.unicast = kReceiver;
  SacnSender unicast(fakeSocket(unicastRecord), setup, clock);
  ASSERT_TRUE(multicast.connect());
  ASSERT_TRUE(unicast.connect());
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(multicast.send(7, 100, Universe{}));
    ASSERT_TRUE(unicast.send(7, 100, Universe{}));
  }

  // A receiver of both sees 100, 101, 102, 103; one of either sees no packet out of order.
  const auto fromMulticast = dataPackets(multicastRecord);
  const auto fromUnicast = dataPackets(unicastRecord);
  ASSERT_EQ(fromMulticast.size(), 2U);
  ASSERT_EQ(fromUnicast.size(), 2U);
  EXPECT_EQ(fromMulticast[0].bytes[111], 100);
  EXPECT_EQ(fromUnicast[0].bytes[111], 101);
  EXPECT_EQ(fromMulticast[1].bytes[111], 102);
  EXPECT_EQ(fromUnicast[1].bytes[111], 103);
}

TEST(SacnSender, ListsItsUniverseEveryTenSecondsWhileItSends) {
  SacnFixture sacn;
  ASSERT_TRUE(sacn.sender->connect());
  // The division gives 22 ms a frame, so 1100 frames span 24.2 s: past the discovery at 20 s and
  // short of one at 30 s. With steps of 22 ms, the later two fall on the first frames at or after
  // the mark, at 10.01 s and 20.02 s.
  for (int frame = 0; frame < 25 * 44; ++frame) {
    ASSERT_TRUE(sacn.sendFrame(100, Universe{}));
    sacn.clock.advance(milliseconds(1000 / 44));
  }

  // At 0 s, 10 s and 20 s of the 25.
  ASSERT_EQ(discoveryCount(sacn.record), 3U);
  // The first datagram is the frame's data; discovery follows it from endFrame.
  const auto& first = sacn.record.sent[1];
  EXPECT_EQ(first.to.address, 0xEFFFFAD6U) << "239.255.250.214, the discovery universe";
  EXPECT_EQ(first.to.port, 5568);
  EXPECT_EQ(big32(first.bytes, 18), 0x00000008U);
  // 120 bytes of headers and one universe of 2 bytes.
  ASSERT_EQ(first.bytes.size(), 122U);
  EXPECT_EQ(big16(first.bytes, 120), 7U);
}

TEST(SacnSender, SendsEverythingToTheReceiverWhenUnicast) {
  SacnFixture sacn(kReceiver);
  ASSERT_TRUE(sacn.sender->connect());
  ASSERT_TRUE(sacn.sendFrame(100, Universe{}));
  sacn.sender->disconnect();

  // One data packet, one discovery packet and three termination packets make five. The loop thus
  // covers each kind that multicast would send to a group, discovery included.
  ASSERT_GE(sacn.record.sent.size(), 5U);
  for (const auto& datagram : sacn.record.sent) {
    EXPECT_EQ(datagram.to.address, kReceiver);
    EXPECT_EQ(datagram.to.port, 5568);
  }
  EXPECT_EQ(sacn.sender->name(), "sACN to 10.0.0.30");
}

TEST(SacnSender, EndsTheStreamWithThreeTerminatedPacketsOfTheLastFrame) {
  SacnFixture sacn(std::nullopt, 10);
  ASSERT_TRUE(sacn.sender->connect());
  // The two frames differ in their slots so that the termination packets can be matched to the
  // last one.
  ASSERT_TRUE(sacn.sendFrame(120, filled(5)));
  ASSERT_TRUE(sacn.sendFrame(120, filled(6)));
  EXPECT_EQ(sacn.sender->goodbyeText(), "the end-of-stream packets");
  sacn.sender->disconnect();

  const auto data = dataPackets(sacn.record);
  ASSERT_EQ(data.size(), 5U);
  // Packets 0 and 1 are the frames with sequences 10 and 11. Packets 2 to 4 come from disconnect,
  // with 12 to 14 and the termination option set, while priority and CID stay the same.
  for (std::size_t i = 0; i < data.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(data[i].bytes[111], 10 + i) << "the sequence runs on";
    EXPECT_EQ(data[i].bytes[112], i < 2 ? 0 : kStreamTerminated);
    EXPECT_EQ(data[i].bytes[108], 120);
    EXPECT_EQ(slice(data[i].bytes, 22, 16), slice(data[0].bytes, 22, 16)) << "one CID";
  }
  EXPECT_EQ(data[4].bytes[126], 6);
  EXPECT_FALSE(sacn.record.open);
}

// Connecting alone starts no stream: without a frame there is nothing to terminate, so the text is
// empty and disconnect sends nothing.
TEST(SacnSender, SaysNoGoodbyeForAStreamThatNeverStarted) {
  SacnFixture sacn;
  ASSERT_TRUE(sacn.sender->connect());
  EXPECT_EQ(sacn.sender->goodbyeText(), "");
  sacn.sender->disconnect();
  EXPECT_TRUE(sacn.record.sent.empty());
}

TEST(SacnSender, AFailedSendSendsNoTerminationAndTheNextStreamStartsWithDiscovery) {
  SacnFixture sacn;
  ASSERT_TRUE(sacn.sender->connect());
  ASSERT_TRUE(sacn.sendFrame(100, Universe{}));
  // Set after the first frame, so the stream is already running when the error hits.
  sacn.record.sendErrors = {ENETUNREACH};
  EXPECT_FALSE(sacn.sender->send(7, 100, Universe{}));
  EXPECT_EQ(sacn.sender->goodbyeText(), "") << "the socket is closed";
  const std::size_t before = sacn.record.sent.size();

  ASSERT_TRUE(sacn.sender->connect());
  ASSERT_TRUE(sacn.sendFrame(100, Universe{}));
  // The clock has not moved since the first discovery packet, so the second one is due to the new
  // stream and not to the ten seconds.
  ASSERT_EQ(sacn.record.sent.size(), before + 2) << "a data packet and a discovery packet";
  EXPECT_EQ(big32(sacn.record.sent.back().bytes, 18), 0x00000008U);
}

namespace {

// A sender of universes 1, 2 and 9, multicast, each with a sequence of its own.
struct ThreeUniverses {
  ThreeUniverses() {
    SacnSender::Setup setup;
    setup.source = {deriveCid("studio", 1), "dmxout on studio"};
    setup.streams = {{1, std::make_shared<SacnSequence>(10)},
                     {2, std::make_shared<SacnSequence>(20)},
                     {9, std::make_shared<SacnSequence>(90)}};
    sender = std::make_unique<SacnSender>(fakeSocket(record), setup, clock);
  }

  SocketRecord record;
  ManualClock clock;
  std::unique_ptr<SacnSender> sender;
};

}  // namespace

TEST(SacnSender, SendsEachUniverseToItsGroupWithItsOwnSequenceAndOneCid) {
  ThreeUniverses sacn;
  ASSERT_TRUE(sacn.sender->connect());
  for (int frame = 0; frame < 2; ++frame) {
    for (const std::uint32_t universe : {1U, 2U, 9U}) {
      // Each universe carries its own number in its slots, so a packet sent to the wrong group or
      // with the wrong slots is noticed below.
      ASSERT_TRUE(sacn.sender->send(universe, 100, filled(static_cast<std::uint8_t>(universe))));
    }
    ASSERT_TRUE(sacn.sender->endFrame());
  }
  // A refused universe sends nothing, and the count of six data packets below confirms it.
  EXPECT_FALSE(sacn.sender->send(3, 100, Universe{})) << "not one of its universes";

  const auto data = dataPackets(sacn.record);
  ASSERT_EQ(data.size(), 6U);
  // Universe and sequence in the order of sending: each counter moves by one for each frame,
  // whatever the others do.
  const std::pair<std::uint32_t, std::uint8_t> expected[] = {{1, 10}, {2, 20}, {9, 90},
                                                             {1, 11}, {2, 21}, {9, 91}};
  for (std::size_t i = 0; i < data.size(); ++i) {
    SCOPED_TRACE(i);
    const auto [universe, sequence] = expected[i];
    EXPECT_EQ(data[i].to.address, sacnMulticastGroup(universe));
    EXPECT_EQ(big16(data[i].bytes, 113), universe);
    EXPECT_EQ(data[i].bytes[111], sequence);
    EXPECT_EQ(data[i].bytes[126], universe);
    EXPECT_EQ(slice(data[i].bytes, 22, 16), slice(data[0].bytes, 22, 16)) << "one CID";
  }
  const std::uint32_t universes[] = {1, 2, 9};
  // With more than one universe there is no single group to name, so the line says each universe's
  // group, and neighbours 1 and 2 are joined into a range.
  EXPECT_EQ(sacn.sender->startedLine(universes, false, 44),
            "sending sACN to each universe's group (multicast): universes 1-2, 9 at priority "
            "100, 44 frames a second");
}

// Discovery lists what the source sends, so a universe whose block is not there yet is left out;
// it goes after the frame's data, once for the frame.
TEST(SacnSender, ListsEveryUniverseItSentInOneDiscoveryAfterTheFrame) {
  ThreeUniverses sacn;
  ASSERT_TRUE(sacn.sender->connect());
  // Universe 2 belongs to the sender but is not sent in this frame, so the list must go from 1
  // straight to 9.
  ASSERT_TRUE(sacn.sender->send(1, 100, Universe{}));
  ASSERT_TRUE(sacn.sender->send(9, 100, Universe{}));
  EXPECT_EQ(discoveryCount(sacn.record), 0U) << "none before the frame's end";
  ASSERT_TRUE(sacn.sender->endFrame());

  ASSERT_EQ(sacn.record.sent.size(), 3U);
  const auto& discovery = sacn.record.sent.back();
  EXPECT_EQ(discovery.to.address, 0xEFFFFAD6U);
  // Two universes of 2 bytes after 120 bytes of headers.
  ASSERT_EQ(discovery.bytes.size(), 124U);
  EXPECT_EQ(slice(discovery.bytes, 22, 16), slice(sacn.record.sent[0].bytes, 22, 16));
  EXPECT_EQ(discovery.bytes[118], 0) << "page";
  EXPECT_EQ(discovery.bytes[119], 0) << "last page";
  EXPECT_EQ(big16(discovery.bytes, 120), 1U);
  EXPECT_EQ(big16(discovery.bytes, 122), 9U);
}

TEST(SacnSender, EndsTheStreamOfEveryUniverseItSent) {
  ThreeUniverses sacn;
  ASSERT_TRUE(sacn.sender->connect());
  ASSERT_TRUE(sacn.sender->send(1, 100, filled(1)));
  ASSERT_TRUE(sacn.sender->send(9, 100, filled(9)));
  ASSERT_TRUE(sacn.sender->endFrame());
  // Taken before disconnect, so that the loop below starts at the first termination packet.
  const std::size_t before = dataPackets(sacn.record).size();
  sacn.sender->disconnect();

  const auto data = dataPackets(sacn.record);
  // Three packets for each of the two universes sent.
  ASSERT_EQ(data.size(), before + 6);
  // Sequences are gathered by universe because the order in which the streams are ended is left
  // open; within a universe the numbers must still rise.
  std::map<unsigned, std::vector<std::uint8_t>> sequences;
  for (std::size_t i = before; i < data.size(); ++i) {
    const unsigned universe = big16(data[i].bytes, 113);
    EXPECT_EQ(data[i].bytes[112], kStreamTerminated);
    EXPECT_EQ(data[i].bytes[126], universe) << "its last frame";
    EXPECT_EQ(data[i].to.address, sacnMulticastGroup(universe));
    sequences[universe].push_back(data[i].bytes[111]);
  }
  // The one frame used 10 and 90, so the termination packets go on from 11 and 91.
  EXPECT_EQ(sequences[1], (std::vector<std::uint8_t>{11, 12, 13}));
  EXPECT_EQ(sequences[9], (std::vector<std::uint8_t>{91, 92, 93}));
  // Asked through count because the index operator would add an empty entry for universe 2.
  EXPECT_EQ(sequences.count(2), 0U) << "never sent";
}
