// Hosts create and close instances by the thousand (a plug-in scan alone does) and keep several
// alive while they do; none of that may cost a mapping, a descriptor or heap memory, and no
// instance may lose its state to another.

#include <gtest/gtest.h>

#include <string>

#include "bridge/dmx_frame.h"
#include "tests/bridge/linux/process_resources.h"
#include "tests/support/fixture_host.h"
#include "tests/support/instance_population.h"

namespace {

constexpr int kCycles = 10000;
// Sanitizer heaps keep freed memory in quarantine (AddressSanitizer's holds 256 MB, some 14,000
// instances) and map fresh memory until it is full; only then do they recycle. Counting starts
// after a warm-up longer than that, so what is counted is the plug-in, not a heap filling up.
constexpr int kWarmUpCycles = 20000;

// What the process holds that instances could leak.
struct Holdings {
  std::size_t mappings;
  std::size_t blockMappings;
  std::size_t descriptors;
  std::size_t heapBytes;
};

Holdings holdings() {
  return {mappingCount(), mappingCountOf(std::string("/dev/shm/") + kFrameMappingName),
          descriptorCount(), heapBytesInUse()};
}

void expectSameHoldings(const Holdings& after, const Holdings& before) {
  EXPECT_EQ(after.mappings, before.mappings);
  EXPECT_EQ(after.blockMappings, before.blockMappings);
  EXPECT_EQ(after.descriptors, before.descriptors);
  EXPECT_EQ(after.heapBytes, before.heapBytes);
}

void createAndClose(FixtureHost& host, int cycles) {
  for (int cycle = 0; cycle < cycles; ++cycle) {
    Plugin plugin = Plugin::create();
    ASSERT_TRUE(plugin);
    ASSERT_EQ(plugin.close(), 1);
    host.forgetCalls();
  }
}

TEST(FrameLeak, CreateCloseCyclesKeepMappingsDescriptorsAndHeapFlat) {
  FixtureHost host;
  ASSERT_EQ(Plugin::create().close(), 1);  // the first instance in the process maps the block
  ASSERT_GE(holdings().blockMappings, 1U);
  ASSERT_NO_FATAL_FAILURE(createAndClose(host, kWarmUpCycles));
  const Holdings before = holdings();

  ASSERT_NO_FATAL_FAILURE(createAndClose(host, kCycles));

  expectSameHoldings(holdings(), before);
}

TEST(FrameLeak, ChurnWithSeveralInstancesAliveKeepsHoldingsFlatAndStatesApart) {
  FixtureHost host;
  Population population(host);
  ASSERT_GE(holdings().blockMappings, 1U);
  ASSERT_NO_FATAL_FAILURE(population.churn(kWarmUpCycles));
  const Holdings before = holdings();

  ASSERT_NO_FATAL_FAILURE(population.churn(kCycles));

  expectSameHoldings(holdings(), before);
}

}  // namespace
