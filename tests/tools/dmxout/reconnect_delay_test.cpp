/*
 * Checks the wait before a reconnect against a table of failure counts, one test for each row.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tools/dmxout/reconnect_delay.h"

namespace {

struct DelayCase {
  unsigned failures;
  long long milliseconds;
};

class ReconnectDelay : public testing::TestWithParam<DelayCase> {};

}  // namespace

TEST_P(ReconnectDelay, DoublesFromAQuarterSecondUpToTwoSeconds) {
  EXPECT_EQ(reconnectDelay(GetParam().failures).count(), GetParam().milliseconds)
      << GetParam().failures << " failures";
}

// Counts 0 and 1 both wait 250 ms, and from 4 on the wait stays at 2000 ms. The counts 40 and the
// largest unsigned show that the doubling must be capped before it can overflow.
INSTANTIATE_TEST_SUITE_P(Failures, ReconnectDelay,
                         testing::Values(DelayCase{0, 250}, DelayCase{1, 250}, DelayCase{2, 500},
                                         DelayCase{3, 1000}, DelayCase{4, 2000}, DelayCase{5, 2000},
                                         DelayCase{40, 2000},
                                         DelayCase{std::numeric_limits<unsigned>::max(), 2000}));
