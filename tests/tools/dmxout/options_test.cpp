#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "tools/dmxout/options.h"

namespace {

ParsedOptions parse(std::vector<std::string_view> args) { return parseOptions(args); }

struct GoodCase {
  std::vector<std::string_view> args;
  std::uint32_t universe;
  int rate;
  int priority;
  std::vector<std::size_t> wide;  // coarse channels, numbered from 1
  bool blackoutOnExit;
};

class GoodOptions : public testing::TestWithParam<GoodCase> {};

struct BadCase {
  std::vector<std::string_view> args;
  std::string_view error;
};

class BadOptions : public testing::TestWithParam<BadCase> {};

}  // namespace

TEST_P(GoodOptions, AreTakenAsGiven) {
  const GoodCase& good = GetParam();
  const ParsedOptions parsed = parse(good.args);
  ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
  const Options& options = *parsed.options;
  EXPECT_EQ(options.universe, good.universe);
  EXPECT_EQ(options.rate, good.rate);
  EXPECT_EQ(options.priority, good.priority);
  EXPECT_EQ(options.blackoutOnExit, good.blackoutOnExit);
  WideChannels wide;
  for (const std::size_t channel : good.wide) wide.set(channel - 1);
  EXPECT_EQ(options.wide, wide);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, GoodOptions,
    testing::Values(GoodCase{{}, 1, 44, 100, {}, false},
                    GoodCase{{"--universe", "0"}, 0, 44, 100, {}, false},
                    GoodCase{{"--universe", "4294967295"}, 4294967295U, 44, 100, {}, false},
                    GoodCase{{"--rate", "1"}, 1, 1, 100, {}, false},
                    GoodCase{{"--rate", "44", "--priority", "0"}, 1, 44, 0, {}, false},
                    GoodCase{{"--priority", "200", "--blackout-on-exit"}, 1, 44, 200, {}, true},
                    GoodCase{{"--wide", "1,3,511"}, 1, 44, 100, {1, 3, 511}, false},
                    // Repeated lists add up; a channel named twice is still one pair.
                    GoodCase{{"--wide", "7", "--wide", "20,7"}, 1, 44, 100, {7, 20}, false},
                    GoodCase{{"--universe", "3", "--universe", "5"}, 5, 44, 100, {}, false}));

TEST_P(BadOptions, GiveOneLineThatNamesTheFault) {
  const ParsedOptions parsed = parse(GetParam().args);
  EXPECT_FALSE(parsed.options.has_value());
  EXPECT_FALSE(parsed.help);
  EXPECT_EQ(parsed.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, BadOptions,
    testing::Values(
        BadCase{{"--rate", "0"}, "--rate must be a whole number from 1 to 44, not '0'"},
        BadCase{{"--rate", "45"}, "--rate must be a whole number from 1 to 44, not '45'"},
        BadCase{{"--rate", "20.5"}, "--rate must be a whole number from 1 to 44, not '20.5'"},
        BadCase{{"--rate", "-1"}, "--rate must be a whole number from 1 to 44, not '-1'"},
        BadCase{{"--rate"}, "--rate needs a value"},
        BadCase{{"--priority", "201"},
                "--priority must be a whole number from 0 to 200, not '201'"},
        BadCase{{"--universe", "4294967296"},
                "--universe must be a whole number from 0 to 4294967295, not '4294967296'"},
        BadCase{{"--universe", ""},
                "--universe must be a whole number from 0 to 4294967295, not ''"},
        BadCase{{"--wide", "512"},
                "--wide takes channels from 1 to 511 (CH+1 is the fine slot), not '512'"},
        BadCase{{"--wide", "0"},
                "--wide takes channels from 1 to 511 (CH+1 is the fine slot), not '0'"},
        BadCase{{"--wide", "1,,3"},
                "--wide takes channels from 1 to 511 (CH+1 is the fine slot), not ''"},
        BadCase{{"--wide", "4,"},
                "--wide takes channels from 1 to 511 (CH+1 is the fine slot), not ''"},
        BadCase{{"--wide", "3,4"},
                "--wide: channel 4 cannot be both the fine slot of 3 and a 16-bit channel of "
                "its own"},
        BadCase{{"--wide", "4", "--wide", "3"},
                "--wide: channel 4 cannot be both the fine slot of 3 and a 16-bit channel of "
                "its own"},
        BadCase{{"--universe", "2", "--fast"}, "unknown option --fast"},
        BadCase{{"2"}, "unknown option 2"}));

TEST(HelpOption, AsksForTheUsageWhateverFollows) {
  for (const auto& args :
       {std::vector<std::string_view>{"--help"}, std::vector<std::string_view>{"-h", "--bogus"}}) {
    const ParsedOptions parsed = parse(args);
    EXPECT_TRUE(parsed.help);
    EXPECT_FALSE(parsed.options.has_value());
    EXPECT_EQ(parsed.error, "");
  }
}
