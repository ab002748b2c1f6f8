/*
 * Encodes E1.31 data, synchronization and discovery packets and compares the result byte by byte
 * with the offsets and values a receiver expects. Each test fills a packet struct through its
 * encoder, views it as raw bytes and reads fields with the big-endian helpers, so struct layout
 * and byte order are checked together. The last test covers the mapping from a universe to its
 * multicast group.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/tools/dmxout/packet_bytes.h"
#include "tools/dmxout/sacn/e131_packet.h"

namespace {

// Sixteen different byte values, so a shifted or reordered copy in a packet fails the comparison.
const Cid kCid = {0x6E, 0x0D, 0x2B, 0x9C, 0x0F, 0x1A, 0x4B, 0x3C,
                  0x8D, 0x4E, 0x5F, 0x6A, 0x7B, 0x8C, 0x9D, 0x0E};

std::vector<std::uint8_t> cidBytes() { return {kCid.begin(), kCid.end()}; }

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// The identifier fills a 12-byte field: nine characters and three zeros.
const std::vector<std::uint8_t> kPacketId = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};

// The fields of a data packet that change with its arguments.
struct DataCase {
  std::uint32_t universe;
  int priority;
  std::uint8_t sequence;
  std::uint8_t options;
};

class E131Data : public testing::TestWithParam<DataCase> {};

}  // namespace

TEST(E131DataPacket, CarriesTheThreeLayersAndStartCodeZero) {
  E131DataPacket packet{};
  Universe slots{};
  // Marking the first and last slot shows that the whole universe is copied and where it begins
  // and ends.
  slots[0] = 1;
  slots[511] = 255;
  encodeE131Data(packet, {kCid, "dmxout on test"}, 1, 100, 0, 0, slots);
  const auto bytes = bytesOf(packet);

  ASSERT_EQ(bytes.size(), 638U);
  // Root layer.
  EXPECT_EQ(big16(bytes, 0), 0x0010U) << "preamble size";
  EXPECT_EQ(big16(bytes, 2), 0U) << "post-amble size";
  EXPECT_EQ(slice(bytes, 4, 12), kPacketId);
  // The upper four bits hold the flags 0x7 and the lower twelve the length, counted from this
  // field to the packet's end: 638 - 16 = 622, or 0x26E, so the field reads 0x726E. The framing
  // and DMP layers repeat the scheme from their own offsets, 38 and 115.
  EXPECT_EQ(big16(bytes, 16), 0x7000U | (638 - 16)) << "flags and length";
  EXPECT_EQ(big32(bytes, 18), 0x00000004U) << "VECTOR_ROOT_E131_DATA";
  EXPECT_EQ(slice(bytes, 22, 16), cidBytes());
  // Framing layer.
  EXPECT_EQ(big16(bytes, 38), 0x7000U | (638 - 38));
  EXPECT_EQ(big32(bytes, 40), 0x00000002U) << "VECTOR_E131_DATA_PACKET";
  // The explicit length 15 keeps the terminating zero in the string. These 15 bytes and the 49
  // zeros after them fill the 64-byte name field, which ends just before the priority at 108.
  EXPECT_EQ(slice(bytes, 44, 15), textBytes(std::string("dmxout on test\0", 15)));
  EXPECT_EQ(slice(bytes, 59, 49), std::vector<std::uint8_t>(49, 0)) << "name padded with zeros";
  EXPECT_EQ(big16(bytes, 109), 0U) << "synchronization address";
  // DMP layer.
  EXPECT_EQ(big16(bytes, 115), 0x7000U | (638 - 115));
  EXPECT_EQ(bytes[117], 0x02) << "VECTOR_DMP_SET_PROPERTY";
  EXPECT_EQ(bytes[118], 0xA1) << "address and data type";
  EXPECT_EQ(big16(bytes, 119), 0U) << "first property address";
  EXPECT_EQ(big16(bytes, 121), 1U) << "address increment";
  // The start code counts as a property value, so 512 slots give 513.
  EXPECT_EQ(big16(bytes, 123), 513U) << "property value count";
  EXPECT_EQ(bytes[125], 0) << "start code";
  EXPECT_EQ(bytes[126], 1);
  // Slot 511 sits at 126 + 511 = 637, the packet's last byte.
  EXPECT_EQ(bytes[637], 255);
}

TEST_P(E131Data, PutsUniversePrioritySequenceAndOptionsInPlace) {
  const DataCase& data = GetParam();
  E131DataPacket packet{};
  encodeE131Data(packet, {kCid, "x"}, data.universe, data.priority, data.sequence, data.options,
                 Universe{});
  const auto bytes = bytesOf(packet);
  EXPECT_EQ(bytes[108], data.priority);
  EXPECT_EQ(bytes[111], data.sequence);
  EXPECT_EQ(bytes[112], data.options);
  EXPECT_EQ(big16(bytes, 113), data.universe);
}

// Universe 256 and 0x1234 need both bytes in the right order, and the rows also reach the ends of
// the priority range, 0 and 200, and sequence 255. One row sets the termination option, so the
// options byte is seen with a value other than zero.
INSTANTIATE_TEST_SUITE_P(Fields, E131Data,
                         testing::Values(DataCase{1, 100, 0, 0}, DataCase{256, 0, 255, 0},
                                         DataCase{63999, 200, 17, kStreamTerminated},
                                         DataCase{0x1234, 150, 128, 0}));

// The name field holds 63 bytes and a terminating zero; a longer name is cut there, or before the
// character that would be split.
TEST(E131DataPacket, CutsALongSourceNameBetweenTwoCharactersWithin63Bytes) {
  const std::string e = "\xC3\xA9";             // U+00E9, 2 bytes
  const std::string euro = "\xE2\x82\xAC";      // U+20AC, 3 bytes
  const std::string face = "\xF0\x9F\x98\x80";  // U+1F600, 4 bytes
  // Each pair is a source name and the text expected in the field. For example, 62 letters and a
  // two-byte character make 64 bytes; a cut at 63 would leave half the character, so 62 bytes
  // remain. With 60 letters, a three-byte character and an x, the cut at 63 falls between
  // characters and drops just the x.
  const std::pair<std::string, std::string> cases[] = {
      {std::string(80, 'n'), std::string(63, 'n')},
      {std::string(61, 'n') + e, std::string(61, 'n') + e},  // 63 bytes: fits
      {std::string(62, 'n') + e, std::string(62, 'n')},
      {std::string(60, 'n') + euro + "x", std::string(60, 'n') + euro},
      {std::string(61, 'n') + euro, std::string(61, 'n')},
      {std::string(62, 'n') + euro, std::string(62, 'n')},
      {std::string(60, 'n') + face, std::string(60, 'n')},
      // A host name of two-byte characters that ends one byte past the field.
      {"dmxout (DMX Bridge) on " + std::string(19, 'h') + repeated(e, 11),
       "dmxout (DMX Bridge) on " + std::string(19, 'h') + repeated(e, 10)},
  };
  for (const auto& [name, field] : cases) {
    SCOPED_TRACE(name);
    E131DataPacket packet{};
    encodeE131Data(packet, {kCid, name}, 1, 100, 0, 0, Universe{});
    const auto bytes = bytesOf(packet);
    EXPECT_EQ(slice(bytes, 44, field.size()), textBytes(field));
    // Whatever the name leaves free must be zero up to the end of the 64 bytes, which also proves
    // that the name is terminated.
    EXPECT_EQ(slice(bytes, 44 + field.size(), 64 - field.size()),
              std::vector<std::uint8_t>(64 - field.size(), 0));
    EXPECT_EQ(bytes[108], 100) << "the priority after the name is untouched";
  }
}

TEST(E131DataPacket, NamesTheSynchronizationAddressWhenGivenOne) {
  E131DataPacket packet{};
  // The same packet is encoded four times, so each call must replace the address that the one
  // before left there.
  for (const std::uint32_t address : {0U, 1U, 7U, 63999U}) {
    encodeE131Data(packet, {kCid, "x"}, 1, 100, 0, 0, Universe{}, address);
    EXPECT_EQ(big16(bytesOf(packet), 109), address);
  }
}

TEST(E131SyncPacket, IsAnExtendedRootWithItsSequenceAndAddress) {
  E131SyncPacket packet{};
  // Filling the packet with 0xEE first means that a field the encoder skips, such as the reserved
  // one at the end, shows up as a wrong value instead of passing as zero.
  std::memset(&packet, 0xEE, sizeof packet);
  encodeE131Sync(packet, kCid, 77, 0x1234);
  const auto bytes = bytesOf(packet);

  ASSERT_EQ(bytes.size(), 49U);
  EXPECT_EQ(big16(bytes, 0), 0x0010U);
  EXPECT_EQ(big16(bytes, 2), 0U);
  EXPECT_EQ(slice(bytes, 4, 12), kPacketId);
  // The length is 49 - 16 = 33, so the field reads 0x7021.
  EXPECT_EQ(big16(bytes, 16), 0x7000U | (49 - 16));
  EXPECT_EQ(big32(bytes, 18), 0x00000008U) << "VECTOR_ROOT_E131_EXTENDED";
  EXPECT_EQ(slice(bytes, 22, 16), cidBytes());
  EXPECT_EQ(big16(bytes, 38), 0x7000U | (49 - 38));
  EXPECT_EQ(big32(bytes, 40), 0x00000001U) << "VECTOR_E131_EXTENDED_SYNCHRONIZATION";
  EXPECT_EQ(bytes[44], 77) << "sequence";
  EXPECT_EQ(big16(bytes, 45), 0x1234U) << "synchronization address";
  EXPECT_EQ(big16(bytes, 47), 0U) << "reserved";
}

TEST(E131DiscoveryPacket, ListsTheUniversesOnPageZeroOfZero) {
  E131DiscoveryPacket packet{};
  const std::uint16_t universes[] = {1, 7, 63999};
  const std::size_t size = encodeE131Discovery(packet, {kCid, "dmxout"}, 0, 0, universes);
  // A discovery packet varies in length, so the view covers the size the encoder returned and not
  // the whole struct, which has room for a full page.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(&packet), size);

  ASSERT_EQ(size, 120U + 2 * 3);
  EXPECT_EQ(big16(bytes, 0), 0x0010U);
  EXPECT_EQ(slice(bytes, 4, 12), kPacketId);
  EXPECT_EQ(big16(bytes, 16), 0x7000U | (size - 16));
  EXPECT_EQ(big32(bytes, 18), 0x00000008U) << "VECTOR_ROOT_E131_EXTENDED";
  EXPECT_EQ(slice(bytes, 22, 16), cidBytes());
  EXPECT_EQ(big16(bytes, 38), 0x7000U | (size - 38));
  EXPECT_EQ(big32(bytes, 40), 0x00000002U) << "VECTOR_E131_EXTENDED_DISCOVERY";
  EXPECT_EQ(slice(bytes, 44, 7), textBytes(std::string("dmxout\0", 7)));
  EXPECT_EQ(big32(bytes, 108), 0U) << "reserved";
  // The list layer starts at 112 and its length covers the list: 126 - 112 = 14 bytes, made of
  // length 2, vector 4, page and last page 2, and three universes of 2 bytes each.
  EXPECT_EQ(big16(bytes, 112), 0x7000U | (size - 112));
  EXPECT_EQ(big32(bytes, 114), 0x00000001U) << "VECTOR_UNIVERSE_DISCOVERY_UNIVERSE_LIST";
  EXPECT_EQ(bytes[118], 0) << "page";
  EXPECT_EQ(bytes[119], 0) << "last page";
  EXPECT_EQ(big16(bytes, 120), 1U);
  EXPECT_EQ(big16(bytes, 122), 7U);
  EXPECT_EQ(big16(bytes, 124), 63999U);
}

TEST(E131DiscoveryPacket, NumbersItsPageAndTakesAPageOf512AtMost) {
  E131DiscoveryPacket packet{};
  // With 600 universes for a page of 512, the list holds 1 to 600 in order, so the last entry
  // written tells how many were taken.
  std::vector<std::uint16_t> universes(600);
  for (std::size_t i = 0; i < universes.size(); ++i)
    universes[i] = static_cast<std::uint16_t>(i + 1);
  const std::size_t size = encodeE131Discovery(packet, {kCid, "dmxout"}, 1, 2, universes);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(&packet), size);

  ASSERT_EQ(size, 120U + 2 * 512);
  EXPECT_EQ(big16(bytes, 16), 0x7000U | (size - 16));
  EXPECT_EQ(big16(bytes, 112), 0x7000U | (size - 112));
  EXPECT_EQ(bytes[118], 1) << "page";
  EXPECT_EQ(bytes[119], 2) << "last page";
  // The packet has 120 + 1024 = 1144 bytes, and its last two hold universe 512; 513 to 600 are
  // left out.
  EXPECT_EQ(big16(bytes, size - 2), 512U);
}

TEST(SacnMulticastGroup, Is239Dot255AndTheUniverseInTwoBytes) {
  // 0xEFFF is 239.255, and the universe fills the lower 16 bits: 63999 is 0xF9FF, which gives
  // 239.255.249.255. The last row, 64214, is the universe that discovery packets go to.
  const std::pair<std::uint32_t, std::uint32_t> groups[] = {
      {1, 0xEFFF0001}, {256, 0xEFFF0100}, {63999, 0xEFFFF9FF}, {64214, 0xEFFFFAD6}};
  for (const auto& [universe, group] : groups) {
    EXPECT_EQ(sacnMulticastGroup(universe), group) << universe;
  }
}
