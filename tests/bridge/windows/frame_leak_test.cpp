#include <gtest/gtest.h>

#include "tests/bridge/windows/process_resources.h"
#include "tests/support/fixture_host.h"

// Hosts create and close instances by the thousand (a plug-in scan does); none of that may cost
// a handle or a view, which on 32-bit Windows would also cost 64 KB of address space each.
TEST(FrameLeak, CreateCloseCyclesKeepHandlesAndViewsFlat) {
  FixtureHost host;
  ASSERT_EQ(Plugin::create().close(), 1);  // the first instance in the process maps the block
  host.forgetCalls();
  const std::size_t handles = handleCount();
  const std::size_t views = mappedViewCount();
  ASSERT_GT(handles, 0U);
  ASSERT_GT(views, 0U);

  for (int cycle = 0; cycle < 10000; ++cycle) {
    Plugin plugin = Plugin::create();
    ASSERT_TRUE(plugin);
    ASSERT_EQ(plugin.close(), 1);
    host.forgetCalls();
  }

  EXPECT_EQ(handleCount(), handles);
  EXPECT_EQ(mappedViewCount(), views);
}
