/*
 * Encodes Art-Net packets and checks the resulting bytes at their fixed offsets, so a change of
 * field order, byte order or padding shows up here. The split of the Port-Address runs as a
 * parameterised suite; the sequence step is checked without a packet.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/tools/dmxout/packet_bytes.h"
#include "tools/dmxout/artnet/artnet_packet.h"

namespace {

struct PortAddressCase {
  std::uint32_t portAddress;
  std::uint8_t subUni;  // byte 14
  std::uint8_t net;     // byte 15
};

class ArtDmxPortAddress : public testing::TestWithParam<PortAddressCase> {};

// The cast keeps the low byte: slot 36 is 252, slot 37 is 259 - 256 = 3. Neighbouring slots
// differ, so slots copied one place off fail the comparison.
Universe rampSlots() {
  Universe slots{};
  for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = static_cast<std::uint8_t>(i * 7);
  return slots;
}

}  // namespace

TEST(ArtDmxPacket, CarriesTheHeaderOfArtNet4AndTheWholeUniverse) {
  ArtDmxPacket packet{};
  const Universe slots = rampSlots();
  encodeArtDmx(packet, 0x0123, 42, slots);
  const auto bytes = bytesOf(packet);

  ASSERT_EQ(bytes.size(), 530U);
  // The explicit length 8 keeps the zero that ends the ID; built from the bare literal, the string
  // would stop before it.
  EXPECT_EQ(slice(bytes, 0, 8), textBytes(std::string("Art-Net\0", 8)));
  EXPECT_EQ(bytes[8], 0x00) << "OpCode 0x5000, low byte first";
  EXPECT_EQ(bytes[9], 0x50);
  EXPECT_EQ(big16(bytes, 10), 14U) << "protocol version, high byte first";
  EXPECT_EQ(bytes[12], 42) << "sequence";
  EXPECT_EQ(bytes[13], 0) << "physical";
  EXPECT_EQ(big16(bytes, 16), 512U) << "length, high byte first";
  EXPECT_EQ(slice(bytes, 18, 512), std::vector<std::uint8_t>(slots.begin(), slots.end()));
}

TEST_P(ArtDmxPortAddress, SplitsIntoSubUniAndNet) {
  ArtDmxPacket packet{};
  encodeArtDmx(packet, GetParam().portAddress, 1, Universe{});
  const auto bytes = bytesOf(packet);
  EXPECT_EQ(bytes[14], GetParam().subUni);
  EXPECT_EQ(bytes[15], GetParam().net);
}

// 0x121 gives SubUni 0x21, its low byte, and Net 0x01, the bits above it.
INSTANTIATE_TEST_SUITE_P(
    Splits, ArtDmxPortAddress,
    testing::Values(PortAddressCase{0, 0x00, 0x00}, PortAddressCase{1, 0x01, 0x00},
                    PortAddressCase{15, 0x0F, 0x00}, PortAddressCase{16, 0x10, 0x00},  // sub-net 1
                    PortAddressCase{0x121, 0x21, 0x01},                                // 1:2:1
                    PortAddressCase{255, 0xFF, 0x00}, PortAddressCase{256, 0x00, 0x01},  // net 1
                    PortAddressCase{32767, 0xFF, 0x7F}));

TEST(ArtNetSequence, RunsFrom1To255AndSkipsZeroWhenItWraps) {
  // After 255 comes 1, because Art-Net reads sequence 0 as sequencing switched off.
  const std::pair<std::uint8_t, std::uint8_t> steps[] = {
      {0, 1}, {1, 2}, {127, 128}, {254, 255}, {255, 1}};
  for (const auto& [before, after] : steps) {
    EXPECT_EQ(nextArtNetSequence(before), after) << static_cast<int>(before);
  }
}

TEST(ArtSyncPacket, IsTheHeadWithProtocolVersion14AndTwoZeroBytes) {
  ArtSyncPacket packet{};
  // The fill exposes any of the 14 bytes that encodeArtSync leaves unwritten.
  std::memset(&packet, 0xEE, sizeof packet);
  encodeArtSync(packet);
  const std::vector<std::uint8_t> expected = {'A', 'r',  't',  '-', 'N', 'e', 't',
                                              0,   0x00, 0x52, 0,   14,  0,   0};
  EXPECT_EQ(slice(bytesOf(packet), 0, 14), expected);
}
