/*
 * Feeds word lists to plughost's argument parser and checks the three results it can give:
 * arguments for a command, an error, or a text the user asked for. Each result has its own
 * parameterised test and its own table, where one row holds the words typed after the program's
 * name and what must come of them. Names such as p.so and c.cue are plain text here: the tests
 * compare them and load nothing. A new option or message therefore usually needs new rows, not new
 * test code.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tools/plughost/arguments.h"

namespace {

struct ValidCase {
  // The views point at string literals, which live as long as the program, so a row can be copied
  // and kept until its test runs. A view of a temporary string would dangle by then.
  std::vector<std::string_view> args;
  // A change to the defaults instead of a whole Arguments, so a row names just the fields its
  // words affect.
  std::function<void(Arguments&)> expect;  // turns the defaults into the wanted result
};

class ValidArguments : public testing::TestWithParam<ValidCase> {};

// Compares whole Arguments values, so a field that the row leaves alone is checked too: after
// "info p.so" the range, the levels and the rest must still have their defaults.
TEST_P(ValidArguments, ParseToTheWantedCommand) {
  const ParsedArguments parsed = parseArguments(GetParam().args);
  // Stops the test on a refusal, since the comparison below reads through parsed.arguments, which
  // is empty then. The parser's own reason is printed with the failure.
  ASSERT_TRUE(parsed.arguments) << parsed.error;
  Arguments wanted;
  GetParam().expect(wanted);
  EXPECT_EQ(*parsed.arguments, wanted);
}

INSTANTIATE_TEST_SUITE_P(
    Plughost, ValidArguments,
    testing::Values(
        ValidCase{{"info", "p.so"},
                  [](Arguments& a) {
                    a.command = Command::Info;
                    a.plugin = "p.so";
                  }},
        // Options may come before the plug-in, and --name=value equals --name value.
        ValidCase{{"params", "--json", "p.so", "--range=3-5", "--sample-rate", "48000"},
                  [](Arguments& a) {
                    a.command = Command::Params;
                    a.plugin = "p.so";
                    a.json = true;
                    // Both ends belong to the range: "3-5" is channels 3, 4 and 5.
                    a.range = ChannelRange{3, 5};
                    a.sampleRate = 48000;
                  }},
        ValidCase{{"params", "p.so", "--range", "7"},
                  [](Arguments& a) {
                    a.command = Command::Params;
                    a.plugin = "p.so";
                    // A single number is a range of one, so "7" gives the same first and last
                    // channel.
                    a.range = ChannelRange{7, 7};
                  }},
        ValidCase{{"set", "p.so", "1=0.5", "512=1", "3=0", "--display"},
                  [](Arguments& a) {
                    a.command = Command::Set;
                    a.plugin = "p.so";
                    // The entries stay in the order typed, 512 before 3, and are not sorted. A
                    // single channel is stored as a range whose ends are equal.
                    a.levels = {{1, 1, 0.5F}, {512, 512, 1.0F}, {3, 3, 0.0F}};
                    a.display = true;
                  }},
        ValidCase{{"play", "p.so", "--cue", "c.cue", "--rate", "10", "--fast", "--trace"},
                  [](Arguments& a) {
                    a.command = Command::Play;
                    a.plugin = "p.so";
                    a.cueFile = "c.cue";
                    a.refreshRate = 10;
                    a.fast = true;
                    a.trace = true;
                  }},
        // A level within 0-1 in any decimal form, however small.
        ValidCase{{"set", "p.so", "1=1e-300", "2=.25", "3=1e-400", "4=1.0e0"},
                  [](Arguments& a) {
                    a.command = Command::Set;
                    a.plugin = "p.so";
                    // 1e-300 is too small for a float and 1e-400 too small even for a double, yet
                    // both are within 0-1 and become 0. A parser that treats underflow as an error
                    // like overflow would fail here; 1e400 in the refused cases is the overflow.
                    a.levels = {{1, 1, 0.0F}, {2, 2, 0.25F}, {3, 3, 0.0F}, {4, 4, 1.0F}};
                  }},
        // Ranges of channels, and levels as percentages and DMX values.
        ValidCase{{"set", "p.so", "1-8=0.5", "9=50%", "10=@255", "11=@0", "12=0%"},
                  [](Arguments& a) {
                    a.command = Command::Set;
                    a.plugin = "p.so";
                    // The three notations end up on the same 0-1 scale: 50% is 50/100 = 0.5 and
                    // @255 is 255/255 = 1. A range stays one entry, so 1-8 is not spread into
                    // eight.
                    a.levels = {
                        {1, 8, 0.5F}, {9, 9, 0.5F}, {10, 10, 1.0F}, {11, 11, 0.0F}, {12, 12, 0.0F}};
                  }},
        ValidCase{{"set", "p.so", "1=1", "--universe", "64", "--from-zero"},
                  [](Arguments& a) {
                    a.command = Command::Set;
                    a.plugin = "p.so";
                    a.levels = {{1, 1, 1.0F}};
                    // The highest universe accepted; the refused cases give the limits as 1 to 64.
                    a.universe = 64;
                    a.fromZero = true;
                  }},
        ValidCase{{"play", "p.so", "--cue", "c.cue", "--loop", "--universe=2"},
                  [](Arguments& a) {
                    a.command = Command::Play;
                    a.plugin = "p.so";
                    a.cueFile = "c.cue";
                    a.loop = true;
                    a.universe = 2;
                  }},
        ValidCase{{"process", "p.so", "--frames", "0", "--blocks=2"}, [](Arguments& a) {
                    a.command = Command::Process;
                    a.plugin = "p.so";
                    // Zero frames is a valid block size, at the lower end of 0 to 1048576, while
                    // the number of blocks starts at 1.
                    a.frames = 0;
                    a.blocks = 2;
                  }}));

struct InvalidCase {
  std::vector<std::string_view> args;
  const char* error;
};

class InvalidArguments : public testing::TestWithParam<InvalidCase> {};

// The error is compared in full, so a changed word in a message fails its row. No arguments may
// come with an error, which keeps a caller from running a half-parsed command.
TEST_P(InvalidArguments, AreRefusedWithTheReason) {
  const ParsedArguments parsed = parseArguments(GetParam().args);
  EXPECT_FALSE(parsed.arguments);
  EXPECT_EQ(parsed.error, GetParam().error);
}

// Each row has one mistake, so that the message doesn't depend on which check comes first. Some
// rows fix finer points: "-4=1" is read as a channel and not as an option, one unexpected word
// gives "argument was" but an option with its value "arguments were", and a reversed range is
// answered with the corrected one, 3-5 for 5-3. A command refuses another's options as unexpected,
// as info does with --display.
INSTANTIATE_TEST_SUITE_P(
    Plughost, InvalidArguments,
    testing::Values(
        InvalidCase{{}, "no command given"},
        InvalidCase{{"bogus", "p.so"}, "unknown command 'bogus'"},
        InvalidCase{{"info"}, "PLUGIN is required"},
        InvalidCase{{"info", "a.so", "b.so"}, "The following argument was not expected: b.so"},
        InvalidCase{{"info", "a.so", "--display"},
                    "The following argument was not expected: --display"},
        InvalidCase{{"info", "a.so", "--cue", "c"},
                    "The following arguments were not expected: --cue c"},
        InvalidCase{{"info", "a.so", "--json=maybe"}, "Could not convert: --json = maybe"},
        InvalidCase{{"info", "a.so", "--colour"},
                    "The following argument was not expected: --colour"},
        InvalidCase{{"set", "a.so"}, "CH=LEVEL is required"},
        InvalidCase{{"set", "a.so", "1"}, "expected CH=LEVEL, got '1'"},
        InvalidCase{{"set", "a.so", "x=1"}, "'x' is not a channel or a range A-B"},
        InvalidCase{{"set", "a.so", "1=half"}, "'half' is not a level (0.5, 50% or @128)"},
        InvalidCase{{"set", "a.so", "0=1"}, "channel 0 out of range (channels start at 1)"},
        InvalidCase{{"set", "a.so", "-4=1"}, "channel -4 out of range (channels start at 1)"},
        InvalidCase{{"set", "a.so", "1=1.01"}, "level 1.01 out of range (0 to 1)"},
        InvalidCase{{"set", "a.so", "1=-0.5"}, "level -0.5 out of range (0 to 1)"},
        InvalidCase{{"set", "a.so", "1=nan"}, "level nan out of range (0 to 1)"},
        InvalidCase{{"set", "a.so", "1=1e400"}, "level 1e400 out of range (0 to 1)"},
        InvalidCase{{"set", "a.so", "8-2=1"}, "'8-2' runs backwards (write 2-8)"},
        InvalidCase{{"set", "a.so", "1-=1"}, "'1-' is not a channel or a range A-B"},
        InvalidCase{{"set", "a.so", "1=150%"}, "level 150% out of range (0% to 100%)"},
        InvalidCase{{"set", "a.so", "1=@256"}, "level @256 out of range (@0 to @255)"},
        InvalidCase{{"set", "a.so", "1=@-1"}, "level @-1 out of range (@0 to @255)"},
        InvalidCase{{"set", "a.so", "1=@12.5"},
                    "level @12.5: a DMX value is a whole number from @0 to @255"},
        InvalidCase{{"set", "a.so", "1=@"}, "'@' is not a level (0.5, 50% or @128)"},
        InvalidCase{{"set", "a.so", "1=%"}, "'%' is not a level (0.5, 50% or @128)"},
        InvalidCase{{"set", "a.so", "1=1", "--universe", "0"},
                    "--universe: Value 0 not in range 1 to 64"},
        InvalidCase{{"params", "a.so", "--universe", "2"},
                    "The following arguments were not expected: --universe 2"},
        InvalidCase{{"play", "a.so"}, "--cue is required"},
        InvalidCase{{"play", "a.so", "--cue", "c", "--loop", "--fast"},
                    "--loop plays in real time until Ctrl+C, so it cannot go with --fast"},
        InvalidCase{{"play", "a.so", "c.cue"},
                    "unexpected argument 'c.cue': the cue file goes after --cue (play PLUGIN "
                    "--cue FILE)"},
        InvalidCase{{"play", "a.so", "--cue"}, "--cue: 1 required FILE missing"},
        InvalidCase{{"play", "a.so", "--cue", "c", "--rate", "0"},
                    "--rate: Value 0 not in range 1 to 1000"},
        InvalidCase{{"params", "a.so", "--range", "5-3"},
                    "--range: '5-3' runs backwards (write 3-5)"},
        InvalidCase{{"params", "a.so", "--range", "0-3"},
                    "--range: channel 0 out of range (channels start at 1)"},
        InvalidCase{{"process", "a.so", "--frames", "-1"},
                    "--frames: Value -1 not in range 0 to 1048576"},
        InvalidCase{{"process", "a.so", "--blocks", "0"},
                    "--blocks: Value 0 not in range 1 to 1048576"}));

struct TextCase {
  std::vector<std::string_view> args;
  const char* piece;  // of the text asked for
};

class AskedTexts : public testing::TestWithParam<TextCase> {};

// The third result: neither arguments nor an error, but a text in output. A caller has to tell it
// from a refusal by the empty error, as arguments is empty in both.
TEST_P(AskedTexts, AreGivenInsteadOfArguments) {
  const ParsedArguments parsed = parseArguments(GetParam().args);
  EXPECT_FALSE(parsed.arguments);
  EXPECT_EQ(parsed.error, "");
  // Looks for a piece and not the whole text, so help can be reworded around it. The full output
  // is printed when the piece is missing.
  EXPECT_NE(parsed.output.find(GetParam().piece), std::string::npos) << parsed.output;
}

// Help is asked for in different ways, as --help, -h and the word help, alone or after a command,
// and each piece is one that the text concerned must contain. The version row ends after "1.", so
// a new minor version passes and a new major one does not.
INSTANTIATE_TEST_SUITE_P(
    Plughost, AskedTexts,
    testing::Values(TextCase{{"--help"}, "process"}, TextCase{{"help"}, "params"},
                    TextCase{{"-h"}, "set"}, TextCase{{"play", "--help"}, "--cue FILE"},
                    // No hidden word in the usage line.
                    TextCase{{"play", "--help"}, "Usage: plughost play [OPTIONS] PLUGIN\n"},
                    TextCase{{"set", "-h"}, "--display"},
                    TextCase{{"process", "--help"}, "--frames N"},
                    TextCase{{"--version"}, "plughost 1."}));

}  // namespace
