/*
 * Checks how source identifiers are derived from a host name and a universe, and how they are
 * written and read as UUID text.
 */
#include <gtest/gtest.h>

#include "tools/dmxout/sacn/cid.h"

TEST(Cid, DerivedFromHostAndUniverseStaysTheSameAndTellsSourcesApart) {
  const Cid cid = deriveCid("studio", 1);
  EXPECT_EQ(deriveCid("studio", 1), cid);
  EXPECT_NE(deriveCid("studio", 2), cid);
  EXPECT_NE(deriveCid("stage", 1), cid);
  // Without a host name, the universe alone must still tell two sources apart.
  EXPECT_NE(deriveCid("", 1), deriveCid("", 2));
}

TEST(Cid, DerivedIsAVersion8UuidOfTheRfcVariant) {
  for (const Cid& cid : {deriveCid("studio", 1), deriveCid("a", 63999), deriveCid("", 0)}) {
    // The version is the high half of byte 6; the variant is the top two bits of byte 8, binary
    // 10.
    EXPECT_EQ(cid[6] >> 4, 8);
    EXPECT_EQ(cid[8] >> 6, 2);
  }
}

TEST(Cid, TextRoundTripsInLowerCase) {
  const auto cid = parseCid("6E0D2B9C-0F1A-4B3C-8D4E-5F6A7B8C9D0E");
  ASSERT_TRUE(cid.has_value());
  EXPECT_EQ((*cid)[0], 0x6E);
  EXPECT_EQ((*cid)[15], 0x0E);
  EXPECT_EQ(formatCid(*cid), "6e0d2b9c-0f1a-4b3c-8d4e-5f6a7b8c9d0e");
  const Cid derived = deriveCid("studio", 1);
  EXPECT_EQ(parseCid(formatCid(derived)), derived);
}

// Hyphens missing or replaced, one digit too few or too many, a digit beyond f, and braces that
// keep the length at 36.
TEST(Cid, RefusesTextThatIsNoUuid) {
  for (const char* text :
       {"", "6e0d2b9c0f1a4b3c8d4e5f6a7b8c9d0e", "6e0d2b9c-0f1a-4b3c-8d4e-5f6a7b8c9d0",
        "6e0d2b9c-0f1a-4b3c-8d4e-5f6a7b8c9d0e0", "6e0d2b9c-0f1a-4b3c-8d4e_5f6a7b8c9d0e",
        "6e0d2b9c-0f1a-4b3c-8d4e-5f6a7b8c9d0g", "{6e0d2b9c-0f1a-4b3c-8d4e-5f6a7b8c9d0}"}) {
    EXPECT_FALSE(parseCid(text).has_value()) << text;
  }
}
