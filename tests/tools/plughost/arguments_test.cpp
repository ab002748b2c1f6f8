#include <gtest/gtest.h>

#include <functional>

#include "tools/plughost/arguments.h"

namespace {

struct ValidCase {
  std::vector<std::string_view> args;
  std::function<void(Arguments&)> expect;  // turns the defaults into the wanted result
};

class ValidArguments : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidArguments, ParseToTheWantedCommand) {
  const ParsedArguments parsed = parseArguments(GetParam().args);
  ASSERT_TRUE(parsed.arguments) << parsed.error;
  Arguments wanted;
  GetParam().expect(wanted);
  EXPECT_EQ(*parsed.arguments, wanted);
}

INSTANTIATE_TEST_SUITE_P(
    Plughost, ValidArguments,
    testing::Values(ValidCase{{"--help"}, [](Arguments& a) { a.command = Command::Help; }},
                    ValidCase{{"--version"}, [](Arguments& a) { a.command = Command::Version; }},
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
                                a.range = ChannelRange{3, 5};
                                a.sampleRate = 48000;
                              }},
                    ValidCase{{"params", "p.so", "--range", "7"},
                              [](Arguments& a) {
                                a.command = Command::Params;
                                a.plugin = "p.so";
                                a.range = ChannelRange{7, 7};
                              }},
                    ValidCase{{"set", "p.so", "1=0.5", "512=1", "3=0", "--display"},
                              [](Arguments& a) {
                                a.command = Command::Set;
                                a.plugin = "p.so";
                                a.levels = {{1, 0.5F}, {512, 1.0F}, {3, 0.0F}};
                                a.display = true;
                              }},
                    ValidCase{
                        {"play", "p.so", "--cue", "c.cue", "--rate", "10", "--fast", "--trace"},
                        [](Arguments& a) {
                          a.command = Command::Play;
                          a.plugin = "p.so";
                          a.cueFile = "c.cue";
                          a.refreshRate = 10;
                          a.fast = true;
                          a.trace = true;
                        }},
                    ValidCase{{"process", "p.so", "--frames", "0", "--blocks=2"}, [](Arguments& a) {
                                a.command = Command::Process;
                                a.plugin = "p.so";
                                a.frames = 0;
                                a.blocks = 2;
                              }}));

struct InvalidCase {
  std::vector<std::string_view> args;
  const char* error;
};

class InvalidArguments : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidArguments, AreRefusedWithTheReason) {
  const ParsedArguments parsed = parseArguments(GetParam().args);
  EXPECT_FALSE(parsed.arguments);
  EXPECT_EQ(parsed.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Plughost, InvalidArguments,
    testing::Values(
        InvalidCase{{}, "no command given"},
        InvalidCase{{"bogus", "p.so"}, "unknown command 'bogus'"},
        InvalidCase{{"info"}, "'info' needs a PLUGIN library"},
        InvalidCase{{"info", "a.so", "b.so"}, "unexpected argument 'b.so'"},
        InvalidCase{{"info", "a.so", "--display"}, "option --display does not apply to 'info'"},
        InvalidCase{{"info", "a.so", "--cue", "c"}, "option --cue does not apply to 'info'"},
        InvalidCase{{"info", "a.so", "--json=yes"}, "option --json takes no value"},
        InvalidCase{{"info", "a.so", "--colour"}, "unknown option --colour"},
        InvalidCase{{"set", "a.so"}, "'set' needs at least one CH=LEVEL"},
        InvalidCase{{"set", "a.so", "1"}, "expected CH=LEVEL, got '1'"},
        InvalidCase{{"set", "a.so", "x=1"},
                    "expected CH=LEVEL with a whole channel number and a decimal level, got "
                    "'x=1'"},
        InvalidCase{{"set", "a.so", "1=half"},
                    "expected CH=LEVEL with a whole channel number and a decimal level, got "
                    "'1=half'"},
        InvalidCase{{"set", "a.so", "0=1"}, "channel 0 out of range (channels start at 1)"},
        InvalidCase{{"set", "a.so", "-4=1"}, "channel -4 out of range (channels start at 1)"},
        InvalidCase{{"set", "a.so", "1=1.01"}, "level 1.01 out of range (0 to 1)"},
        InvalidCase{{"set", "a.so", "1=-0.5"}, "level -0.5 out of range (0 to 1)"},
        InvalidCase{{"set", "a.so", "1=nan"}, "level nan out of range (0 to 1)"},
        InvalidCase{{"play", "a.so"}, "'play' needs --cue FILE"},
        InvalidCase{{"play", "a.so", "--cue"}, "option --cue needs a value"},
        InvalidCase{{"play", "a.so", "--cue", "c", "--rate", "0"},
                    "option --rate: '0' is not a refresh rate from 1 to 1000"},
        InvalidCase{{"params", "a.so", "--range", "5-3"},
                    "option --range: '5-3' is not a channel range A-B from 1"},
        InvalidCase{{"params", "a.so", "--range", "0-3"},
                    "option --range: '0-3' is not a channel range A-B from 1"},
        InvalidCase{{"process", "a.so", "--frames", "-1"},
                    "option --frames: '-1' is not a frame count from 0 to 1048576"},
        InvalidCase{{"process", "a.so", "--blocks", "0"},
                    "option --blocks: '0' is not a block count from 1 to 1048576"}));

}  // namespace
