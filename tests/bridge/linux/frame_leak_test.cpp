#include <gtest/gtest.h>

#include "tests/bridge/linux/process_resources.h"
#include "tests/support/fixture_host.h"

// Hosts create and close instances by the thousand (a plug-in scan does); none of that may cost
// a mapping or a descriptor.
TEST(FrameLeak, CreateCloseCyclesKeepMappingsAndDescriptorsFlat) {
  FixtureHost host;
  ASSERT_EQ(Plugin::create().close(), 1);  // the first instance in the process maps the block
  host.forgetCalls();
  const std::size_t mappings = mappingCount();
  const std::size_t descriptors = descriptorCount();

  for (int cycle = 0; cycle < 10000; ++cycle) {
    Plugin plugin = Plugin::create();
    ASSERT_TRUE(plugin);
    ASSERT_EQ(plugin.close(), 1);
    host.forgetCalls();
  }

  EXPECT_EQ(mappingCount(), mappings);
  EXPECT_EQ(descriptorCount(), descriptors);
}
