#include <gtest/gtest.h>

#include "tools/dmxout/net/network.h"

TEST(Ipv4Text, ReadsDottedQuadsOnly) {
  const std::pair<const char*, std::optional<Ipv4Address>> cases[] = {
      {"0.0.0.0", 0U},
      {"10.0.0.20", 0x0A000014U},
      {"255.255.255.255", 0xFFFFFFFFU},
      {"2.255.255.255", 0x02FFFFFFU},
      {"127.0.0.1", 0x7F000001U},
      {"", std::nullopt},
      {"10.0.0", std::nullopt},
      {"10.0.0.256", std::nullopt},
      {"10.0.0.1.", std::nullopt},
      {"10..0.1", std::nullopt},
      {"10.0.0.-1", std::nullopt},
      {"10.0.0.0001", std::nullopt},
      {"::1", std::nullopt},
      {"node.local", std::nullopt},
  };
  for (const auto& [text, address] : cases) EXPECT_EQ(parseIpv4(text), address) << text;
}

TEST(Ipv4Text, WritesDottedQuads) {
  EXPECT_EQ(formatIpv4(0x0A000014U), "10.0.0.20");
  EXPECT_EQ(formatIpv4(0xEFFFFAD6U), "239.255.250.214");
  EXPECT_EQ(formatIpv4(0), "0.0.0.0");
}

TEST(Ipv4Text, KnowsMulticastAddresses) {
  EXPECT_TRUE(isMulticast(0xE0000000U));
  EXPECT_TRUE(isMulticast(0xEFFF0001U));
  EXPECT_FALSE(isMulticast(0xDFFFFFFFU));
  EXPECT_FALSE(isMulticast(0xF0000000U));
}
