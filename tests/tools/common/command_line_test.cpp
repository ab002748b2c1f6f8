/*
 * Feeds argument lists to parseCommandLine on small CLI11 apps and checks the outcome it returns.
 * The parameterised test covers refused words, with a suggestion where one option is clearly
 * closest; the other covers a version request, which ends the program without being an error.
 */
#include "tools/common/command_line.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct SlipCase {
  const char* label;
  std::vector<std::string_view> args;
  // The part of the error between the tool's name and the pointer to its help.
  const char* reason;
  // GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw
  // bytes of the row.
  friend void PrintTo(const SlipCase& row, std::ostream* out) { *out << row.label; }
};

class CommandLineSlips : public testing::TestWithParam<SlipCase> {};

}  // namespace

// A tool with options of its own and a sub-command with others, as plughost has.
TEST_P(CommandLineSlips, NameTheOptionMeantWhereOneIsClose) {
  // The options share two variables because the test looks at the outcome alone and not at the
  // values parsed.
  CLI::App app("a tool", "tool");
  bool flag = false;
  std::string text;
  app.add_flag("--raw", flag);
  app.add_flag("--rate", flag);
  app.add_flag("--watch", flag);
  app.add_option("--bars", text);
  app.add_option("--channels", text);
  // Defined on the sub-command alone, so the case that starts with "info" checks that its options
  // are suggested too.
  app.add_subcommand("info")->add_option("--range", text);

  const CommandLineOutcome outcome = parseCommandLine(app, GetParam().args);

  EXPECT_FALSE(outcome.proceed);
  EXPECT_EQ(outcome.exitCode, kCommandLineExitCode);
  EXPECT_EQ(outcome.reason, GetParam().reason);
  // The error is the reason wrapped for the terminal: the app's name in front, the way to the help
  // behind.
  EXPECT_EQ(outcome.error, std::string("tool: ") + GetParam().reason + " (try tool --help)");
}

INSTANTIATE_TEST_SUITE_P(
    Words, CommandLineSlips,
    testing::Values(
        // The arguments in the order given, not as CLI11 reads them.
        SlipCase{"ALetterShort",
                 {"--bar", "1-4"},
                 "The following arguments were not expected: --bar 1-4; did you mean --bars?"},
        SlipCase{"TwoLettersSwapped",
                 {"--wacth"},
                 "The following argument was not expected: --wacth; did you mean --watch?"},
        SlipCase{"TheStartOfOne",
                 {"--ch=3"},
                 "The following argument was not expected: --ch=3; did you mean --channels?"},
        SlipCase{"AnOptionOfTheSubCommand",
                 {"info", "--rnage", "1-3"},
                 "The following arguments were not expected: --rnage 1-3; did you mean --range?"},
        // As close to --raw as to --rate: neither is named.
        SlipCase{"TwoEquallyClose", {"--rae"}, "The following argument was not expected: --rae"},
        SlipCase{"NothingClose", {"--colour"}, "The following argument was not expected: --colour"},
        SlipCase{
            "AShortWordTwoSlipsAway", {"--rx"}, "The following argument was not expected: --rx"},
        SlipCase{"NoOption", {"frame"}, "The following argument was not expected: frame"}),
    [](const testing::TestParamInfo<SlipCase>& info) { return std::string(info.param.label); });

TEST(CommandLineVersion, IsTheToolsNameAndVersionOnOneLine) {
  CLI::App app("a tool", "tool");
  addVersionFlag(app);

  // As with a refusal, proceed is false, but the exit code is 0 and the text is in output instead
  // of error.
  const CommandLineOutcome outcome = parseCommandLine(app, {"--version"});

  EXPECT_FALSE(outcome.proceed);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.output, std::string("tool ") + DMX_TOOLS_VERSION + "\n");
}
