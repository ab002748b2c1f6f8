/*
 * Tests plughost's commands on a fake plug-in that logs each call it receives, so that the order
 * of calls can be checked as well as the results. Most tests take a HostedPlugin from the Hosted
 * fixture, run one step of a command on it (info, parameters, levels, a cue or audio) and compare
 * the report and the log. The time of a cue is a callback here, so playing one takes no real time.
 * The last tests call the offline host's callback directly, as a plug-in would, and run plughost
 * from its command line. The host's settings are shared by the process, so tests that depend on
 * them set them first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/effect_flags.h"
#include "host/opcodes.h"
#include "tests/tools/plughost/fake_plugin.h"
#include "tools/plughost/audio_run.h"
#include "tools/plughost/commands.h"
#include "tools/plughost/offline_host.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The fake plug-in, hosted as plughost hosts any plug-in.
class Hosted : public testing::Test {
 protected:
  void SetUp() override { configureOfflineHost({}); }

  // Returns the plug-in already opened and with an empty log, so a test sees just the calls it
  // causes itself. Changes to fake.record belong before this call. A failure is reported with
  // EXPECT, as ASSERT cannot be used in a function that returns a value.
  HostedPlugin host() {
    std::string error;
    HostedPlugin plugin = HostedPlugin::create(FakePlugin::entry(), "fake", error);
    EXPECT_TRUE(plugin) << error;
    fake.log.clear();
    return plugin;
  }

  // Selects by the start of the line, so "process" finds processReplacing too, and "dispatch 7"
  // would also find opcodes 71 and 72. The tests that ask for opcode 7 run no audio, which is
  // where those two are sent.
  std::vector<std::string> logged(const char* prefix) const {
    std::vector<std::string> lines;
    std::copy_if(fake.log.begin(), fake.log.end(), std::back_inserter(lines),
                 [&](const std::string& line) { return line.starts_with(prefix); });
    return lines;
  }

  // A member and not a local, so it exists before a test creates its HostedPlugin and outlives it;
  // the entry has no record to return without a living fake.
  FakePlugin fake;
};

// A log line is the opcode followed by index, value and option. Opcode 0 opens and 1 closes, and
// the second close() must add no line, since a plug-in may free itself on the first.
TEST_F(Hosted, CreationOpensAndClosingClosesOnce) {
  std::string error;
  HostedPlugin plugin = HostedPlugin::create(FakePlugin::entry(), "fake", error);
  ASSERT_TRUE(plugin) << error;
  plugin.close();
  plugin.close();
  EXPECT_THAT(fake.log, ElementsAre("dispatch 0 0 0 0", "dispatch 1 0 0 0"));
}

TEST_F(Hosted, ARecordWithABadMagicIsNeverCalled) {
  fake.record.magic = 0x12345678;
  std::string error;
  EXPECT_FALSE(HostedPlugin::create(FakePlugin::entry(), "fake", error));
  EXPECT_EQ(error, "fake: bad magic 0x12345678 in the effect record (expected 0x56737450 'VstP')");
  // Not even an open or a close: with the wrong magic the record's function pointers cannot be
  // relied on.
  EXPECT_TRUE(fake.log.empty());
}

TEST_F(Hosted, ARecordWithoutADispatcherIsRefused) {
  // Without this check, the opening call would jump through a null pointer.
  fake.record.dispatcher = nullptr;
  std::string error;
  EXPECT_FALSE(HostedPlugin::create(FakePlugin::entry(), "fake", error));
  EXPECT_EQ(error, "fake: the effect record has no dispatcher");
}

// A plain TEST, because the Hosted fixture would keep a fake alive and the entry would then return
// its record.
TEST(HostedPluginEntry, ANullRecordIsAnError) {
  std::string error;
  EXPECT_FALSE(HostedPlugin::create(FakePlugin::entry(), "fake", error));  // no fake alive
  EXPECT_EQ(error, "fake: the entry returned no effect record");
}

// The four counts in the record differ (3 programs, 4 parameters, 1 input, 2 outputs), so a field
// read from its neighbour's place gives a wrong number. The texts differ as well, which catches
// mixed-up opcodes.
TEST_F(Hosted, InfoReadsEachFieldFromItsOwnPlace) {
  const HostedPlugin plugin = host();
  const InfoReport info = gatherInfo(plugin, "fake");
  EXPECT_EQ(info.magic, kEffectMagic);
  EXPECT_EQ(info.uniqueId, 0x46616B65);
  EXPECT_EQ(info.version, 7);
  EXPECT_EQ(info.vstVersion, 2400);
  EXPECT_EQ(info.inputs, 1);
  EXPECT_EQ(info.outputs, 2);
  EXPECT_EQ(info.flags, effFlagsCanReplacing | effFlagsHasVu);
  EXPECT_EQ(info.programs, 3);
  EXPECT_EQ(info.parameters, 4);
  EXPECT_EQ(info.initialDelay, 64);
  EXPECT_EQ(info.category, 2);
  EXPECT_EQ(info.programName, "fake program");
  EXPECT_EQ(info.effectName, "Fake Effect");
  EXPECT_EQ(info.vendor, "Fake Vendor");
  EXPECT_EQ(info.product, "Fake Product");
}

// Ranges count from 1 as the user types them and rows from 0 as the plug-in does: channels 2-3
// give the rows with index 1 and 2. Without a range, all 4 parameters are listed.
TEST_F(Hosted, ParamsCoverTheRangeWithNameLabelValueAndDisplay) {
  const HostedPlugin plugin = host();
  Failure failure;
  const auto rows = gatherParams(plugin, ChannelRange{2, 3}, failure);
  ASSERT_TRUE(rows) << failure.message;
  ASSERT_EQ(rows->size(), 2U);
  EXPECT_EQ((*rows)[0].index, 1);
  EXPECT_EQ((*rows)[0].name, "name 1");
  EXPECT_EQ((*rows)[0].label, "label 1");
  EXPECT_EQ((*rows)[0].value, 0.5F);
  EXPECT_EQ((*rows)[0].display, "shows 0.5");
  EXPECT_EQ((*rows)[1].index, 2);
  EXPECT_EQ(gatherParams(plugin, std::nullopt, failure)->size(), 4U);
}

// The range begins inside the 4 parameters and ends outside. It is refused as a whole, and the
// empty log shows that parameter 3 was not asked for its display on the way.
TEST_F(Hosted, ParamsBeyondThePlugInsParametersAreAUsageError) {
  const HostedPlugin plugin = host();
  Failure failure;
  EXPECT_FALSE(gatherParams(plugin, ChannelRange{3, 5}, failure));
  EXPECT_EQ(failure.exitCode, kExitUsage);
  EXPECT_EQ(failure.message, "parameter 5 out of range (the plug-in has 4 parameters)");
  EXPECT_TRUE(logged("dispatch 7").empty());
}

// Asking for a display is what makes the bridge plug-ins publish, so a set without it must send no
// such request. The parameters not named keep their 0.5 and 0.75.
TEST_F(Hosted, SetSetsEveryLevelAndAsksForDisplaysOnlyWhenTold) {
  const HostedPlugin plugin = host();
  Failure failure;
  const auto rows = setLevels(plugin, {{1, 1, 0.125F}, {4, 4, 0.0F}}, false, failure);
  ASSERT_TRUE(rows) << failure.message;
  EXPECT_EQ(fake.parameters, (std::vector<float>{0.125F, 0.5F, 0.75F, 0.0F}));
  // The value the plug-in reports after the set, which may differ from the one asked for in a
  // plug-in that rounds.
  EXPECT_EQ((*rows)[0].readBack, 0.125F);
  EXPECT_FALSE((*rows)[0].display);
  EXPECT_TRUE(logged("dispatch 7").empty());

  const auto shown = setLevels(plugin, {{2, 2, 1.0F}}, true, failure);
  ASSERT_TRUE(shown) << failure.message;
  EXPECT_EQ((*shown)[0].display, "shows 1");
  // One request for the one level set; channel 2 is parameter 1.
  EXPECT_THAT(logged("dispatch 7"), ElementsAre("dispatch 7 1 0 0"));
}

// Channel 1 is valid and comes first, yet no set is logged: a wrong channel anywhere in the list
// leaves the plug-in as it was.
TEST_F(Hosted, SetChecksEveryChannelBeforeItSetsAny) {
  const HostedPlugin plugin = host();
  Failure failure;
  EXPECT_FALSE(setLevels(plugin, {{1, 1, 1.0F}, {5, 5, 1.0F}}, true, failure));
  EXPECT_EQ(failure.exitCode, kExitUsage);
  EXPECT_EQ(failure.message, "channel 5 out of range (the plug-in has 4 parameters)");
  EXPECT_TRUE(logged("set").empty());
}

// Ten refreshes a second are 100 ms apart. Channel 2 fades from 0 to 1 in 200 ms, so it is sent at
// 0, 0.5 and 1. Channel 1 stays at 0 and is sent once, which makes 4 sends in 3 refreshes.
TEST_F(Hosted, PlaySetsEachLevelThenAsksForItsDisplayAtEveryRefresh) {
  const HostedPlugin plugin = host();
  std::string error;
  const std::optional<Cue> cue = parseCue("0 1-2 0\n0 2 1 200\n", "c.cue", error);
  ASSERT_TRUE(cue) << error;
  // Takes the place of sleeping. The times are counted from the start of the cue and are not gaps
  // between refreshes, so a real wait cannot add up delays.
  std::vector<double> waits;
  Failure failure;
  const auto report = playCue(
      plugin, *cue, CuePlayback{10, false, {}}, [&](double ms) { waits.push_back(ms); }, failure);
  ASSERT_TRUE(report) << failure.message;
  EXPECT_EQ(waits, (std::vector<double>{0.0, 100.0, 200.0}));
  // The display follows its own set directly, before the next channel's: it is the request that
  // publishes, so it has to come after the new level.
  EXPECT_THAT(fake.log,
              ElementsAre("set 0 0", "dispatch 7 0 0 0", "set 1 0", "dispatch 7 1 0 0", "set 1 0.5",
                          "dispatch 7 1 0 0", "set 1 1", "dispatch 7 1 0 0"));
  EXPECT_EQ(report->sends, 4U);
  EXPECT_EQ(report->refreshes, 3U);
  ASSERT_EQ(report->channels.size(), 2U);
  EXPECT_EQ(report->channels[1].channel, 2);
  EXPECT_EQ(report->channels[1].level, 1.0F);
  EXPECT_EQ(report->channels[1].display, "shows 1");
}

// Stopped after its second refresh, a cue sends nothing more and says where it stopped.
TEST_F(Hosted, PlayStopsWhereItIsInterrupted) {
  const HostedPlugin plugin = host();
  std::string error;
  const std::optional<Cue> cue = parseCue("0 1 1 1000\n", "c.cue", error);
  ASSERT_TRUE(cue) << error;
  // The stop is asked for once the third wait is over. The refreshes at 0 and 100 ms have gone out
  // by then and the one at 200 ms must not.
  int waits = 0;
  Failure failure;
  const auto report = playCue(
      plugin, *cue, CuePlayback{10, false, {}}, [&](double) { ++waits; }, failure,
      [&] { return waits > 2; });
  ASSERT_TRUE(report) << failure.message;
  EXPECT_TRUE(report->interrupted);
  EXPECT_EQ(report->refreshesPlayed, 2U);
  // The time of the last refresh sent, not of the one that was waited for. The full cue has 11
  // refreshes, as both 0 and 1000 ms count.
  EXPECT_EQ(report->stoppedAtMs, 100.0);
  // The cue begins at 0, as no start level is given, and is a tenth of the way up after 100 of its
  // 1000 ms.
  EXPECT_THAT(fake.log,
              ElementsAre("set 0 0", "dispatch 7 0 0 0", "set 0 0.1", "dispatch 7 0 0 0"));
  EXPECT_EQ(interruptedPlayText(*report),
            "interrupted at 100.0 ms of c.cue (1000.0 ms), after 2 refreshes of 11: the block "
            "keeps the levels sent until then");
}

// A looped cue goes on at the same pace, each round starting from where the last one left the
// channels, until it is stopped.
TEST_F(Hosted, PlayLoopsUntilStopped) {
  // A round has refreshes at 0 and 100 ms and the next one starts 100 ms later, so rounds begin at
  // 0, 200 and 400. The sixth wait, for 500 ms, is where the stop is noticed.
  const HostedPlugin plugin = host();
  std::string error;
  const std::optional<Cue> cue = parseCue("0 1 1 100\n", "c.cue", error);
  ASSERT_TRUE(cue) << error;
  std::vector<double> waits;
  Failure failure;
  const auto report = playCue(
      plugin, *cue, CuePlayback{10, true, [](int) { return 0.5F; }},
      [&](double ms) { waits.push_back(ms); }, failure, [&] { return waits.size() > 5; });
  ASSERT_TRUE(report) << failure.message;
  EXPECT_EQ(waits, (std::vector<double>{0.0, 100.0, 200.0, 300.0, 400.0, 500.0}));
  // Round one goes from the given 0.5 to 1. Later rounds start at 1, where the fade has nothing to
  // change: the level is sent at the round's first refresh and not again at its second. Starting
  // each round from 0.5 would make the light jump.
  EXPECT_THAT(logged("set"), ElementsAre("set 0 0.5", "set 0 1", "set 0 1", "set 0 1"));
  EXPECT_TRUE(report->interrupted);
  EXPECT_EQ(report->rounds, 3U);
  // Two refreshes in each of the first two rounds and one in the third, which is why the text says
  // 0.0 ms of round 3.
  EXPECT_EQ(report->refreshesPlayed, 5U);
  EXPECT_EQ(interruptedPlayText(*report),
            "interrupted at 0.0 ms of round 3 of c.cue (100.0 ms), after 5 refreshes: the "
            "block keeps the levels sent until then");
}

// The first event is valid and due at once, so the whole cue has to be checked before playing. The
// message counts the comment as a line, hence 3, and names the end of the range 3-9.
TEST_F(Hosted, PlayRefusesACueBeyondThePlugInsChannelsBeforeSendingAnything) {
  const HostedPlugin plugin = host();
  std::string error;
  const std::optional<Cue> cue =
      parseCue("0 1 1\n# channel 9 is too far\n10 3-9 1\n", "c.cue", error);
  ASSERT_TRUE(cue) << error;
  Failure failure;
  EXPECT_FALSE(playCue(
      plugin, *cue, CuePlayback{10, false, {}}, [](double) {}, failure));
  EXPECT_EQ(failure.message, "c.cue:3: channel 9 out of range (the plug-in has 4 parameters)");
  EXPECT_TRUE(logged("set").empty());
}

// The runs below: 3 blocks of 32 frames on the fake's 2 outputs.
constexpr std::uint64_t kAllSamples = std::uint64_t{2} * 32 * 3;

// What the fake writes and which callbacks it announces, with the counts each callback that runs
// must give.
struct AudioCase {
  const char* what;
  FakePlugin::Output output;
  VstInt32 flags;
  bool replacingOffered;
  std::uint64_t changed;  // of each callback that runs
  float peak;
  bool nonFinite;
};

// Hosted is already a testing::Test, so the parameter is added through WithParamInterface.
class AudioRuns : public Hosted, public testing::WithParamInterface<AudioCase> {};

TEST_P(AudioRuns, CountTheOutputSamplesTheCallbacksWrote) {
  const AudioCase& c = GetParam();
  // Set before host(), so that the plug-in is created from the record the case describes.
  fake.output = c.output;
  fake.record.flags = c.flags;
  const HostedPlugin plugin = host();
  std::string error;
  const auto report = runAudio(plugin, 32, 3, 48000, error);
  ASSERT_TRUE(report) << error;
  // Both callbacks are reported even if the plug-in lacks one, replacing first; offered tells
  // whether it ran.
  ASSERT_EQ(report->runs.size(), 2U);
  const CallbackRun& replacing = report->runs[0];
  const CallbackRun& accumulating = report->runs[1];
  EXPECT_EQ(replacing.offered, c.replacingOffered) << c.what;
  EXPECT_TRUE(accumulating.offered);
  for (const CallbackRun* run : {&replacing, &accumulating}) {
    if (!run->offered) continue;
    EXPECT_EQ(run->totalSamples, kAllSamples) << c.what;
    EXPECT_EQ(run->changedSamples, c.changed) << c.what;
    // The samples of a sine need not hit its crest exactly, so the peak has a small tolerance.
    EXPECT_NEAR(run->peak, c.peak, 1e-3) << c.what;
    EXPECT_EQ(run->nonFinite, c.nonFinite) << c.what;
  }
}

// Flags of 0 take away the replacing callback, while the accumulating one still runs. In the NaN
// case each sample counts as written, but the peak stays 0: such samples are left out of it and
// reported by nonFinite.
INSTANTIATE_TEST_SUITE_P(
    Plughost, AudioRuns,
    testing::Values(
        AudioCase{"silent plug-in", FakePlugin::Output::Untouched, effFlagsCanReplacing, true, 0,
                  0.0F, false},
        // The half-scale sine peaks within the 96 frames, so doubled it reaches full scale.
        AudioCase{"doubling plug-in", FakePlugin::Output::DoubledInput, effFlagsCanReplacing, true,
                  kAllSamples, 1.0F, false},
        AudioCase{"plug-in writing NaN", FakePlugin::Output::NotANumber, effFlagsCanReplacing, true,
                  kAllSamples, 0.0F, true},
        AudioCase{"no replacing flag", FakePlugin::Output::DoubledInput, 0, false, kAllSamples,
                  1.0F, false}));

// The order a plug-in relies on: sample rate (10) and block size (11) while it is off, then on (12
// with value 1) and start of processing (71). Both callbacks get their 2 blocks before the stop
// (72) and the switch off (12 with 0), in the reverse order of the start.
TEST_F(Hosted, AudioRunSwitchesTheInstanceOnAndOffAroundTheCallbacks) {
  const HostedPlugin plugin = host();
  std::string error;
  ASSERT_TRUE(runAudio(plugin, 16, 2, 48000, error)) << error;
  EXPECT_THAT(fake.log,
              ElementsAre("dispatch 10 0 0 48000", "dispatch 11 0 16 0", "dispatch 12 0 1 0",
                          "dispatch 71 0 0 0", "processReplacing 16", "processReplacing 16",
                          "process 16", "process 16", "dispatch 72 0 0 0", "dispatch 12 0 0 0"));
}

// A negative count would be used to size the buffers, so it has to be refused before any audio is
// run. The prefix "process" covers both callbacks.
TEST_F(Hosted, AudioRunRefusesImplausibleChannelCounts) {
  fake.record.numOutputs = -1;
  const HostedPlugin plugin = host();
  std::string error;
  EXPECT_FALSE(runAudio(plugin, 16, 2, 48000, error));
  EXPECT_THAT(error, HasSubstr("announces 1 inputs and -1 outputs"));
  EXPECT_TRUE(logged("process").empty());
}

struct HostAnswer {
  VstInt32 opcode;
  VstInt32 index;
  VstIntPtr value;
  VstIntPtr answer;
};

class OfflineHostAnswers : public testing::TestWithParam<HostAnswer> {};

// The record has just its channel counts filled in, 1 input and 2 outputs, which the pin questions
// need. The pointer is null throughout, so these are the answers given without a buffer.
TEST_P(OfflineHostAnswers, AreWhatASimpleOfflineHostKnows) {
  configureOfflineHost({48000, 256, nullptr});
  AEffect record{};
  record.numInputs = 1;
  record.numOutputs = 2;
  const HostAnswer& c = GetParam();
  EXPECT_EQ(offlineHostCallback(&record, c.opcode, c.index, c.value, nullptr, 0.0F), c.answer);
}

// With 2 outputs, pins 0 and 1 are connected and pin 2 is not; an index of -1 must not pass as
// below the count. Opcodes the host does not know get 0, whether negative or large.
INSTANTIATE_TEST_SUITE_P(
    Plughost, OfflineHostAnswers,
    testing::Values(
        HostAnswer{audioMasterVersion, 0, 0, 2300},
        HostAnswer{audioMasterGetSampleRate, 0, 0, 48000},
        HostAnswer{audioMasterGetBlockSize, 0, 0, 256},
        // Pins: value 0 asks about an input, 1 about an output; 0 means connected.
        HostAnswer{audioMasterPinConnected, 0, 0, 0}, HostAnswer{audioMasterPinConnected, 1, 0, 1},
        HostAnswer{audioMasterPinConnected, 1, 1, 0}, HostAnswer{audioMasterPinConnected, 2, 1, 1},
        HostAnswer{audioMasterPinConnected, -1, 1, 1},
        HostAnswer{audioMasterGetVendorVersion, 0, 0, 1}, HostAnswer{audioMasterCurrentId, 0, 0, 0},
        HostAnswer{audioMasterGetTime, 0, 0, 0}, HostAnswer{audioMasterCanDo, 0, 0, 0},
        HostAnswer{audioMasterGetVendorString, 0, 0, 0},  // no buffer, no text
        HostAnswer{5, 0, 0, 0}, HostAnswer{999, 0, 0, 0}, HostAnswer{-1, 0, 0, 0}));

// A plug-in may ask for the version inside its entry, before it has a record to pass. Without a
// record there are no channel counts either, so a pin is answered as not connected.
TEST(OfflineHost, AnswersTheVersionQueryBeforeAnyInstanceExists) {
  EXPECT_EQ(offlineHostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0F), 2300);
  EXPECT_EQ(offlineHostCallback(nullptr, audioMasterPinConnected, 0, 0, nullptr, 0.0F), 1);
}

// The buffers start with another text, so an answer of 1 without anything written would be
// noticed.
TEST(OfflineHost, WritesItsNames) {
  char vendor[64] = "untouched";
  char product[64] = "untouched";
  EXPECT_EQ(offlineHostCallback(nullptr, audioMasterGetVendorString, 0, 0, vendor, 0.0F), 1);
  EXPECT_EQ(offlineHostCallback(nullptr, audioMasterGetProductString, 0, 0, product, 0.0F), 1);
  EXPECT_STREQ(vendor, "dmx_bridge");
  EXPECT_STREQ(product, "plughost");
}

// Runs the whole path from the words to the outcome. The hint at --help is added to the parser's
// message here, as the parser itself reports just "PLUGIN is required". Asked-for help is a
// success: exit code 0, with the text in output and not in error.
TEST(Plughost, UsageErrorsExitWithTwoAndPointToHelp) {
  const CommandOutcome outcome = runPlughost({"info"});
  EXPECT_EQ(outcome.exitCode, kExitUsage);
  EXPECT_EQ(outcome.error, "PLUGIN is required (try plughost --help)");
  EXPECT_TRUE(outcome.output.empty());
  const CommandOutcome help = runPlughost({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* command : {"info", "params", "set", "play", "process"}) {
    EXPECT_NE(help.output.find(command), std::string::npos) << command << help.output;
  }
}

}  // namespace
