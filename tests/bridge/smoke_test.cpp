/*
 * Creates one plug-in instance and expects its close to return 1.
 */
#include <gtest/gtest.h>

#include "tests/support/fixture_host.h"

TEST(Smoke, CreatesAndCloses) {
  FixtureHost host;
  Plugin plugin = Plugin::create();
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin.close(), 1);
}
