#include <gtest/gtest.h>

#include "tests/bridge/windows/process_resources.h"
#include "tests/support/fixture_host.h"
#include "tests/support/instance_population.h"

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

// The same with several instances alive at once, replaced one at a time: their handles, views
// and heap stay flat too, and every instance keeps its own state.
TEST(FrameLeak, ChurnWithSeveralInstancesAliveKeepsHandlesViewsAndHeapFlat) {
  FixtureHost host;
  Population population(host);
  ASSERT_NO_FATAL_FAILURE(population.churn(1000));
  const std::size_t handles = handleCount();
  const std::size_t views = mappedViewCount();
  const std::size_t heapBytes = heapBytesInUse();

  ASSERT_NO_FATAL_FAILURE(population.churn(10000));

  EXPECT_EQ(handleCount(), handles);
  EXPECT_EQ(mappedViewCount(), views);
  EXPECT_EQ(heapBytesInUse(), heapBytes);
}
