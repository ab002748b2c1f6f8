#include "bridge/universe_blocks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
  unsigned universe;
  const char* name;
};

// Universe 1 keeps the block every reader knows; the digits of the others must not be padded or
// cut, or a reader typing the number would look for another name than the plug-in writes.
constexpr NameCase kNames[] = {
    {1, "dmx512map_ruk"},     {2, "dmx512map_ruk_2"},   {9, "dmx512map_ruk_9"},
    {10, "dmx512map_ruk_10"}, {63, "dmx512map_ruk_63"}, {64, "dmx512map_ruk_64"},
};

}  // namespace

TEST(UniverseBlocks, NamesUniverseOneAsTheSingleBlockAndTheOthersWithTheirNumber) {
  for (const NameCase& row : kNames) {
    ASSERT_NE(universeBlockName(row.universe), nullptr) << row.universe;
    EXPECT_EQ(std::string(universeBlockName(row.universe)), row.name) << row.universe;
  }
}

TEST(UniverseBlocks, HasNoBlockOutsideOneToSixtyFour) {
  for (const unsigned universe : {0U, 65U, 1000U}) {
    EXPECT_EQ(universeBlockName(universe), nullptr) << universe;
    EXPECT_FALSE(isUniverse(universe)) << universe;
  }
}
