/*
 * Checks that a plug-in keeps one float level for each of 512 channel indices, bit for bit, and
 * ignores indices outside that range. The fixture makes a new instance per test, and the tests
 * rely on its levels starting at zero. They write with setParameter, read back with getParameter,
 * then sweep the other channels to catch a write that landed in the wrong place.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <ostream>

#include "tests/support/fixture_host.h"

namespace {

constexpr VstInt32 kChannels = 512;

class ChannelStore : public ::testing::Test {
 protected:
  // Declared before plugin, so it is constructed first and destroyed last.
  FixtureHost host;
  Plugin plugin = Plugin::create();

  // Compares bits because -0.0F == 0.0F would hide a stray sign bit. Passing -1 skips no channel,
  // as i starts at 0.
  void expectLevelsZeroExcept(VstInt32 skipped) const {
    for (VstInt32 i = 0; i < kChannels; ++i) {
      if (i == skipped) continue;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(plugin.getParameter(i)), 0U) << i;
    }
  }
};

struct StoreCase {
  VstInt32 index;
  std::uint32_t bits;  // the float32 the host passes, as bits
  friend void PrintTo(const StoreCase& c, std::ostream* os) {
    *os << "index " << c.index << ", bits 0x" << std::hex << c.bits;
  }
};

class StoredLevels : public ChannelStore, public ::testing::WithParamInterface<StoreCase> {};

// A level comes back with all 32 bits as the host passed it, and no other channel changes.
TEST_P(StoredLevels, AreAnsweredAsReceived) {
  const StoreCase& c = GetParam();
  plugin.setParameter(c.index, std::bit_cast<float>(c.bits));
  // Comparing floats would fail on the NaN row, since NaN never equals itself, and would accept
  // 0.0 for -0.0.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(plugin.getParameter(c.index)), c.bits);
  expectLevelsZeroExcept(c.index);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, StoredLevels,
    ::testing::Values(StoreCase{511, std::bit_cast<std::uint32_t>(0.75F)},
                      StoreCase{0, std::bit_cast<std::uint32_t>(1.0F)},
                      StoreCase{4, std::bit_cast<std::uint32_t>(0.5F)},
                      StoreCase{7, std::bit_cast<std::uint32_t>(1.5F)},    // no clamping
                      StoreCase{8, std::bit_cast<std::uint32_t>(-0.25F)},  // no clamping
                      StoreCase{9, 0x80000000U},                           // -0.0
                      StoreCase{10, 0x00000001U},                          // smallest subnormal
                      StoreCase{11, 0x7F800000U},                          // infinity
                      StoreCase{12, 0x7FC01234U}));                        // NaN with payload

TEST_F(ChannelStore, LaterLevelReplacesTheEarlierOne) {
  plugin.setParameter(3, 0.25F);
  plugin.setParameter(3, 0.5F);
  EXPECT_EQ(plugin.getParameter(3), 0.5F);
}

class OutOfRange : public ChannelStore, public ::testing::WithParamInterface<VstInt32> {};

TEST_P(OutOfRange, IndexChangesNothingAndAnswersZero) {
  plugin.setParameter(GetParam(), 0.75F);
  EXPECT_EQ(plugin.getParameter(GetParam()), 0.0F);
  expectLevelsZeroExcept(-1);
}

TEST_P(OutOfRange, IndexAnswersZeroWhileEveryChannelIsSet) {
  for (VstInt32 i = 0; i < kChannels; ++i) plugin.setParameter(i, 1.0F);
  EXPECT_EQ(plugin.getParameter(GetParam()), 0.0F);
}

INSTANTIATE_TEST_SUITE_P(Indices, OutOfRange,
                         ::testing::Values(-1, 512, 513, std::numeric_limits<VstInt32>::min(),
                                           std::numeric_limits<VstInt32>::max()));

}  // namespace
