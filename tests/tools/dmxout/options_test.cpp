/*
 * Feeds command lines to parseOptions and checks which of its three answers comes back: options, a
 * text to print, or a one-line error. Most checks are tables: a struct holds the arguments and
 * what they must lead to, a parameterized test compares one row, and the instantiation below it
 * lists the rows. Error texts are compared whole, so a change of wording in the parser needs the
 * same change here. The universe tables follow one number from --universe through each
 * destination's own option to the numbers that are sent.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "tools/dmxout/options.h"
#include "tools/dmxout/sacn/cid.h"

namespace {

// The arguments come without the program's name. They are views of string literals, which live as
// long as the program, so nothing here can dangle. OLA counts as built in unless a test says
// otherwise, which makes the results the same whether or not the build under test has it.
ParsedOptions parse(std::vector<std::string_view> args, bool olaBuiltIn = true) {
  return parseOptions(args, olaBuiltIn);
}

// A command line that must be accepted, with the value expected for each setting, including those
// it does not mention. The rows are filled by position, so a new field goes at the end or into
// each row.
struct GoodCase {
  std::vector<std::string_view> args;
  std::uint32_t universe;
  int rate;
  int priority;
  std::vector<std::size_t> wide;  // coarse channels, numbered from 1
  bool blackoutOnExit;
};

// Empty, but needed: it ties the rows of the instantiation to the TEST_P of the same name.
class GoodOptions : public testing::TestWithParam<GoodCase> {};

// A command line that must be refused, with the complete error text.
struct BadCase {
  std::vector<std::string_view> args;
  std::string_view error;
};

class BadOptions : public testing::TestWithParam<BadCase> {};

// Which destinations a command line names, and the universe number each one gets.
struct DestinationCase {
  std::vector<std::string_view> args;
  // What the build offers, an input to the parser; the flag after it is the expected result,
  // whether olad is a destination. The two stand side by side in the rows and are easily swapped.
  bool olaBuiltIn;
  bool ola;
  std::vector<std::string> artNet;
  bool sacnMulticast;
  std::vector<std::string> sacnUnicast;
  // The three numbers are checked even for destinations the command line does not use, since each
  // can be asked for at any time.
  std::uint32_t olaUniverse;
  std::uint32_t artNetPortAddress;
  std::uint32_t sacnUniverse;
};

class Destinations : public testing::TestWithParam<DestinationCase> {};

// The universes a command line lists, and the number each destination gives each of them.
struct ListCase {
  // The four lists run in parallel: the number at a position in ola, artNet or sacn belongs to the
  // universe at the same position in universes.
  std::vector<std::string_view> args;
  std::vector<unsigned> universes;
  std::vector<std::uint32_t> ola;
  std::vector<std::uint32_t> artNet;
  std::vector<std::uint32_t> sacn;
};

class UniverseLists : public testing::TestWithParam<ListCase> {};

}  // namespace

TEST_P(GoodOptions, AreTakenAsGiven) {
  const GoodCase& good = GetParam();
  const ParsedOptions parsed = parse(good.args);
  // ASSERT stops here on a refusal, showing the parser's reason, before the empty optional would
  // be dereferenced.
  ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
  const Options& options = *parsed.options;
  EXPECT_EQ(options.universeNumber(), good.universe);
  EXPECT_EQ(options.rate, good.rate);
  EXPECT_EQ(options.priority, good.priority);
  EXPECT_EQ(options.blackoutOnExit, good.blackoutOnExit);
  WideChannels wide;
  // Channels count from 1 and the set's positions from 0, so channel 511 is position 510.
  for (const std::size_t channel : good.wide) wide.set(channel - 1);
  // Comparing whole sets also catches a channel that was marked without being asked for.
  EXPECT_EQ(options.wide, wide);
}

// The first row fixes the defaults: universe 1, rate 44, priority 100, no wide channels, no
// blackout. The others change a setting or two and sit on the limits: 4294967295 is the largest
// 32-bit number, and 511 the last coarse channel because its fine slot is 512. A repeated
// --universe replaces the earlier one (3, then 5, gives 5), whereas a repeated --wide adds to it.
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
  // A refusal must not also carry a text to print, or the caller could not tell a mistake from a
  // request for help.
  EXPECT_TRUE(parsed.help.empty());
  EXPECT_EQ(parsed.error, GetParam().error);
  // The error is to fit on one line of the terminal. As the text is compared with the row's above,
  // this guards the table as well.
  EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
}

// Values sit just past each limit, and a list's error quotes the faulty entry, so '1,,3' reports
// ''. A conflict of wide channels reads the same in either order. In a list, a universe's number
// is the destination's first number plus its distance from the list's first universe: with 2,64
// from 63938, universe 64 gets 63938 + 62 = 64000, one too many for sACN. With 1-3 from
// 4294967294, universe 3 gets 4294967296, which no longer fits 32 bits, so the sum has to be made
// in a wider type to be caught and printed.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BadOptions,
    testing::Values(
        BadCase{{"--rate", "0"}, "--rate must be a whole number from 1 to 44, not '0'"},
        BadCase{{"--rate", "45"}, "--rate must be a whole number from 1 to 44, not '45'"},
        BadCase{{"--rate", "20.5"}, "--rate must be a whole number from 1 to 44, not '20.5'"},
        BadCase{{"--rate", "-1"}, "--rate must be a whole number from 1 to 44, not '-1'"},
        BadCase{{"--rate"}, "--rate: 1 required HZ missing"},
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
        BadCase{{"--universe", "2", "--fast"}, "The following argument was not expected: --fast"},
        BadCase{{"2"}, "The following argument was not expected: 2"},
        BadCase{{"--wid", "1"},
                "The following arguments were not expected: --wid 1; did you mean --wide?"},
        // Each destination's range of universe numbers.
        BadCase{{"--artnet", "node", "--universe", "32768"},
                "universe 32768 is outside Art-Net's range 0-32767 (give Art-Net a number of its "
                "own with --artnet-universe)"},
        BadCase{{"--sacn", "--universe", "0"},
                "universe 0 is outside sACN's range 1-63999 (give sACN a number of its own with "
                "--sacn-universe)"},
        BadCase{{"--sacn", "--sacn-universe", "64000"},
                "universe 64000 is outside sACN's range 1-63999 (give sACN a number of its own "
                "with --sacn-universe)"},
        BadCase{{"--artnet", "node", "--artnet-universe", "128:0:0"},
                "--artnet-universe: takes a Port-Address 0-32767 or NET:SUBNET:UNIVERSE, not "
                "'128:0:0'"},
        BadCase{{"--artnet", "node", "--artnet-universe", "1:16:0"},
                "--artnet-universe: takes a Port-Address 0-32767 or NET:SUBNET:UNIVERSE, not "
                "'1:16:0'"},
        BadCase{{"--artnet", "node", "--artnet-universe", "1:2"},
                "--artnet-universe: takes a Port-Address 0-32767 or NET:SUBNET:UNIVERSE, not "
                "'1:2'"},
        BadCase{{"--sacn", "--priority", "201"},
                "--priority must be a whole number from 0 to 200, not '201'"},
        BadCase{{"--sacn", "--ttl", "0"}, "--ttl must be a whole number from 1 to 255, not '0'"},
        BadCase{{"--sacn", "--interface", "eth0"},
                "--interface takes the IPv4 address of an interface, not 'eth0'"},
        BadCase{{"--sacn", "--cid", "0123456789abcdef"},
                "--cid: takes a UUID, not '0123456789abcdef'"},
        BadCase{{"--sacn", "--status-interval", "0"},
                "--status-interval must be a whole number from 1 to 3600, not '0'"},
        // The grand master: 0-1 or 0%-100%.
        BadCase{{"--master", "1.5"},
                "--master takes a level from 0 to 1 (0.5) or from 0% to 100% (50%), not '1.5'"},
        BadCase{{"--master", "101%"},
                "--master takes a level from 0 to 1 (0.5) or from 0% to 100% (50%), not '101%'"},
        BadCase{{"--master", "-0.1"},
                "--master takes a level from 0 to 1 (0.5) or from 0% to 100% (50%), not '-0.1'"},
        BadCase{{"--master", "nan"},
                "--master takes a level from 0 to 1 (0.5) or from 0% to 100% (50%), not 'nan'"},
        BadCase{{"--master", "%"},
                "--master takes a level from 0 to 1 (0.5) or from 0% to 100% (50%), not '%'"},
        BadCase{{"--master", "50%%"},
                "--master takes a level from 0 to 1 (0.5) or from 0% to 100% (50%), not '50%%'"},
        BadCase{{"--master", "half"},
                "--master takes a level from 0 to 1 (0.5) or from 0% to 100% (50%), not 'half'"},
        // Lists of universes: 1-64, each once, ascending.
        BadCase{{"--universes", "0"},
                "--universes takes universes from 1 to 64 as N, A-B or a list of them such as "
                "1,3,9-12, not '0'"},
        BadCase{{"--universes", "60-65"},
                "--universes takes universes from 1 to 64 as N, A-B or a list of them such as "
                "1,3,9-12, not '60-65'"},
        BadCase{{"--universes", "1,,3"},
                "--universes takes universes from 1 to 64 as N, A-B or a list of them such as "
                "1,3,9-12, not ''"},
        BadCase{{"--universes", "1-"},
                "--universes takes universes from 1 to 64 as N, A-B or a list of them such as "
                "1,3,9-12, not '1-'"},
        BadCase{{"--universes", "1-2-3"},
                "--universes takes universes from 1 to 64 as N, A-B or a list of them such as "
                "1,3,9-12, not '1-2-3'"},
        BadCase{{"--universes", ""},
                "--universes takes universes from 1 to 64 as N, A-B or a list of them such as "
                "1,3,9-12, not ''"},
        BadCase{{"--universes", "4-1"}, "--universes: 4-1 runs backwards (write 1-4)"},
        BadCase{{"--universes", "1,3,3"}, "--universes: universe 3 is listed twice"},
        BadCase{{"--universes", "1-4,2"}, "--universes: universe 2 is listed twice"},
        BadCase{{"--universes", "9-12,1"},
                "--universes: 1 comes after 12; list the universes in ascending order"},
        // The offset takes the list's last universe out of a destination's range.
        BadCase{{"--universes", "1-4", "--artnet", "node", "--artnet-universe", "32765"},
                "--universes puts universe 4 on Art-Net's 32768, outside its range 0-32767 (give "
                "Art-Net a number of its own with --artnet-universe)"},
        BadCase{{"--universes", "2,64", "--sacn", "--sacn-universe", "63938"},
                "--universes puts universe 64 on sACN's 64000, outside its range 1-63999 (give "
                "sACN a number of its own with --sacn-universe)"},
        BadCase{{"--universes", "1-2", "--sacn", "--universe", "0"},
                "--universes puts universe 1 on sACN's 0, outside its range 1-63999 (give sACN a "
                "number of its own with --sacn-universe)"},
        BadCase{{"--universes", "1-3", "--ola", "--ola-universe", "4294967294"},
                "--universes puts universe 3 on OLA's 4294967296, outside its range "
                "0-4294967295 (give OLA a number of its own with --ola-universe)"}));

TEST(HelpOption, AsksForTheUsageWhateverFollows) {
  // The second command line has an unknown option after -h. Asking for help wins over that
  // mistake, so somebody unsure of the options still gets the usage.
  for (const auto& args :
       {std::vector<std::string_view>{"--help"}, std::vector<std::string_view>{"-h", "--bogus"}}) {
    const ParsedOptions parsed = parse(args);
    EXPECT_NE(parsed.help.find("--artnet"), std::string::npos);
    // Help is neither a success nor an error: there are no options to run with and no error text,
    // and only the help text tells the caller what to do.
    EXPECT_FALSE(parsed.options.has_value());
    EXPECT_EQ(parsed.error, "");
  }
}

TEST(VersionOption, AnswersTheNameAndVersionForStdout) {
  const ParsedOptions parsed = parse({"--version"});
  // The version travels in the same field as the usage, as text to print before stopping.
  // DMX_TOOLS_VERSION has to be a string literal, because the compiler joins it to its neighbours.
  EXPECT_EQ(parsed.help, "dmxout " DMX_TOOLS_VERSION "\n");
  EXPECT_FALSE(parsed.options.has_value());
  EXPECT_EQ(parsed.error, "");
}

TEST(HelpOption, SaysHowUniverseNumbersMapOntoEachProtocolAndWhatItsExitCodesMean) {
  const std::string help = parse({"--help"}).help;
  // Looks for the phrases a user depends on and leaves the rest of the usage free to change. A
  // phrase that the help text breaks across two lines is not found, so rewrapping the text can
  // fail this test.
  for (const char* part : {"Art-Net Port-Address N", "sACN universe N", "--artnet-universe",
                           "--sacn-universe", "Art-Net universe 0 is often sACN universe 1",
                           "--universes 1-4 --artnet-universe 0 sends Port-Addresses 0-3",
                           "Exit codes: 0 stopped", "2 the command line is wrong"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

TEST_P(Destinations, AreTheOnesNamedWithTheirUniverses) {
  const DestinationCase& expected = GetParam();
  // Passes the row's own build flag, because the choice made when no destination is named depends
  // on it.
  const ParsedOptions parsed = parse(expected.args, expected.olaBuiltIn);
  ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
  const Options& options = *parsed.options;
  EXPECT_EQ(options.ola, expected.ola);
  // Compared in order as well as content: addresses stay in the order in which they were given.
  EXPECT_EQ(options.artNet, expected.artNet);
  EXPECT_EQ(options.sacnMulticast, expected.sacnMulticast);
  EXPECT_EQ(options.sacnUnicast, expected.sacnUnicast);
  // Each number is the destination's own option if given, otherwise the one from --universe.
  EXPECT_EQ(options.olaUniverseNumber(), expected.olaUniverse);
  EXPECT_EQ(options.artNetPortAddress(), expected.artNetPortAddress);
  EXPECT_EQ(options.sacnUniverseNumber(), expected.sacnUniverse);
}

// A bare --sacn means multicast and --sacn with an address adds a unicast receiver; one command
// line may hold both. The form 1:2:3 packs net, subnet and universe into one Port-Address: 1 * 256
// + 2 * 16 + 3 = 291, or 0x123. Giving a destination's universe does not choose that destination:
// the last row sets --ola-universe to 70000, yet olad stays out because only --sacn was named.
// Universe 0 passes in the row before it, since sACN, which has no universe 0, is not in use.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Destinations,
    testing::Values(
        // No destination: olad, where the build has it.
        DestinationCase{{}, true, true, {}, false, {}, 1, 1, 1},
        DestinationCase{{"--ola", "--universe", "9"}, true, true, {}, false, {}, 9, 9, 9},
        // A network destination alone leaves olad out.
        DestinationCase{{"--artnet", "10.0.0.20"}, true, false, {"10.0.0.20"}, false, {}, 1, 1, 1},
        DestinationCase{
            {"--sacn", "--artnet", "a", "--artnet", "b", "--sacn", "10.0.0.30", "--ola"},
            true,
            true,
            {"a", "b"},
            true,
            {"10.0.0.30"},
            1,
            1,
            1},
        DestinationCase{{"--sacn"}, false, false, {}, true, {}, 1, 1, 1},
        // Art-Net's universe 0 beside sACN's universe 1, as many consoles number them.
        DestinationCase{{"--sacn", "--artnet", "n", "--artnet-universe", "0"},
                        true,
                        false,
                        {"n"},
                        true,
                        {},
                        1,
                        0,
                        1},
        DestinationCase{{"--artnet", "n", "--artnet-universe", "1:2:3", "--universe", "7"},
                        true,
                        false,
                        {"n"},
                        false,
                        {},
                        7,
                        0x123,
                        7},
        DestinationCase{{"--artnet", "n", "--universe", "32767", "--sacn-universe", "5"},
                        true,
                        false,
                        {"n"},
                        false,
                        {},
                        32767,
                        32767,
                        5},
        // A universe outside one protocol's range is fine while that protocol is not used.
        DestinationCase{{"--universe", "0"}, true, true, {}, false, {}, 0, 0, 0},
        DestinationCase{{"--sacn", "--universe", "63999", "--ola-universe", "70000"},
                        true,
                        false,
                        {},
                        true,
                        {},
                        70000,
                        63999,
                        63999}));

TEST(DestinationOptions, WithoutOlaInTheBuildSayWhichDestinationsExist) {
  // Without OLA there is no destination to fall back on, so an empty command line is an error here
  // although the default build accepts it. Other settings, such as a universe and a rate, do not
  // make up for the missing destination.
  for (const auto& args : {std::vector<std::string_view>{},
                           std::vector<std::string_view>{"--universe", "3", "--rate", "10"}}) {
    const ParsedOptions parsed = parse(args, false);
    EXPECT_FALSE(parsed.options.has_value());
    EXPECT_EQ(parsed.error,
              "no destination: this dmxout is built without OLA, so give --artnet ADDRESS or "
              "--sacn [ADDRESS]");
  }
  // Asking for olad by name gets a different answer, since here a destination was named but cannot
  // be had.
  EXPECT_EQ(parse({"--ola"}, false).error, "--ola: this dmxout is built without OLA");
}

TEST(DestinationOptions, TakeTheSacnSettings) {
  const ParsedOptions parsed = parse({"--sacn", "--interface", "10.1.2.3", "--ttl", "4", "--cid",
                                      "6E0D2B9C-0F1A-4B3C-8D4E-5F6A7B8C9D0E", "--verbose"});
  ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
  EXPECT_EQ(parsed.options->multicastInterface, "10.1.2.3");
  EXPECT_EQ(parsed.options->ttl, 4);
  ASSERT_TRUE(parsed.options->cid.has_value());
  // The UUID is given in capitals and comes back in small letters: it is kept as a value, not as
  // the text that was typed.
  EXPECT_EQ(formatCid(*parsed.options->cid), "6e0d2b9c-0f1a-4b3c-8d4e-5f6a7b8c9d0e");
  // The interval doubles as the switch for status lines: --verbose alone gives the default number
  // of seconds, --status-interval beside it replaces that, and without either it is 0.
  EXPECT_EQ(parsed.options->statusSeconds, kDefaultStatusSeconds);
  EXPECT_EQ(parse({"--verbose", "--status-interval", "2"}).options->statusSeconds, 2);
  EXPECT_EQ(parse({}).options->statusSeconds, 0);
}

TEST_P(UniverseLists, GiveEachDestinationTheNumbersOfTheListFromItsFirst) {
  const ListCase& expected = GetParam();
  const ParsedOptions parsed = parse(expected.args);
  ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
  const Options& options = *parsed.options;
  EXPECT_EQ(options.universes, expected.universes);
  // The list's first universe gets the destination's number and the others keep their distance
  // from it. With 1,3,9 from 101 the numbers are 101, 103 and 109, not 101, 102 and 103.
  EXPECT_EQ(options.numbersFrom(options.olaUniverseNumber()), expected.ola);
  EXPECT_EQ(options.numbersFrom(options.artNetPortAddress()), expected.artNet);
  EXPECT_EQ(options.numbersFrom(options.sacnUniverseNumber()), expected.sacn);
}

// Without --universe a list starts at its own first number, so 5,7 is sent as 5 and 7; with it,
// the option's number takes that place, as 9 does for the single default universe. Each
// destination's own option then overrides it for that destination alone: 0:1:0 is Port-Address 16,
// so the list 1,3,9-12 becomes 16, 18, 24 to 27 there. A second --universes replaces the first
// instead of adding to it, unlike --wide. The last row ends exactly on 32767 and 63999, the
// highest numbers the two protocols allow.
INSTANTIATE_TEST_SUITE_P(
    Arguments, UniverseLists,
    testing::Values(
        // Without --universes: one universe, universe 1's block, sent as --universe says.
        ListCase{{}, {1}, {1}, {1}, {1}}, ListCase{{"--universe", "9"}, {1}, {9}, {9}, {9}},
        ListCase{{"--universes", "1-4"}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        // A console that counts Art-Net from 0.
        ListCase{{"--universes", "1-4", "--artnet-universe", "0"},
                 {1, 2, 3, 4},
                 {1, 2, 3, 4},
                 {0, 1, 2, 3},
                 {1, 2, 3, 4}},
        // A sparse list keeps its gaps; each destination's number names the first universe.
        ListCase{{"--universes", "1,3,9-12", "--universe", "101", "--sacn-universe", "5",
                  "--artnet-universe", "0:1:0"},
                 {1, 3, 9, 10, 11, 12},
                 {101, 103, 109, 110, 111, 112},
                 {16, 18, 24, 25, 26, 27},
                 {5, 7, 13, 14, 15, 16}},
        // A list that starts above 1 sends its own numbers.
        ListCase{{"--universes", "5,7"}, {5, 7}, {5, 7}, {5, 7}, {5, 7}},
        ListCase{{"--universes", "64"}, {64}, {64}, {64}, {64}},
        // The last one given counts.
        ListCase{{"--universes", "1-2", "--universes", "3"}, {3}, {3}, {3}, {3}},
        // Up to the end of each range.
        ListCase{{"--universes", "63-64", "--artnet", "n", "--artnet-universe", "32766", "--sacn",
                  "--sacn-universe", "63998"},
                 {63, 64},
                 {63, 64},
                 {32766, 32767},
                 {63998, 63999}}));

// The longest list that can be given. The count and the last entry together show that the range
// includes both of its ends.
TEST(UniverseLists, TheWholeRangeIsOneList) {
  const ParsedOptions parsed = parse({"--universes", "1-64"});
  ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
  EXPECT_EQ(parsed.options->universes.size(), 64U);
  EXPECT_EQ(parsed.options->universes.back(), 64U);
}

// The grand master as given, kept in millionths, and as the status line shows it.
TEST(MasterOption, TakesAFractionOrAPercentage) {
  struct Case {
    std::vector<std::string_view> args;
    // A whole number, so the comparison needs no tolerance for rounding.
    std::uint32_t millionths;
    std::string text;
  };
  // Both forms lead to the same number: 12.5% is 0.125, or 125,000 millionths. What lies between
  // two millionths goes to the nearer one: 0.0000004 is 0.4 of a millionth and becomes 0, while
  // 0.9999996 is 999,999.6 and becomes full. One millionth is 0.0001%, so four decimals are enough
  // to show any level exactly, as 7 millionths give 0.0007%; zeros at the end are left out. When
  // the option is repeated, the last one counts.
  const Case cases[] = {
      {{}, GrandMaster::kFull, "100%"},
      {{"--master", "1"}, GrandMaster::kFull, "100%"},
      {{"--master", "100%"}, GrandMaster::kFull, "100%"},
      {{"--master", "0.5"}, 500'000, "50%"},
      {{"--master", "50%"}, 500'000, "50%"},
      {{"--master", "12.5%"}, 125'000, "12.5%"},
      {{"--master", ".333333"}, 333'333, "33.3333%"},
      {{"--master", "1e-1"}, 100'000, "10%"},
      {{"--master", "0.000007"}, 7, "0.0007%"},
      {{"--master", "0"}, 0, "0%"},
      {{"--master", "0%"}, 0, "0%"},
      // Past the millionths: to the nearest.
      {{"--master", "0.0000004"}, 0, "0%"},
      {{"--master", "0.9999996"}, GrandMaster::kFull, "100%"},
      {{"--master", "0.2", "--master", "0.3"}, 300'000, "30%"},
  };
  for (const Case& master : cases) {
    const ParsedOptions parsed = parse(master.args);
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    // Compares the stored level itself, so that a wrong level cannot hide behind a text that
    // happens to look right.
    EXPECT_EQ(parsed.options->master, GrandMaster(master.millionths)) << master.text;
    EXPECT_EQ(parsed.options->master.text(), master.text);
  }
}
