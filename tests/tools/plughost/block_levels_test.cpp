/*
 * Checks that plughost keeps the levels a shared DMX block already holds, and that it tells the
 * user what it published. The first two suites give BlockStart hand-made snapshots, so they cover
 * states such as a foreign or unreadable block without creating one. The BridgeBlock tests work on
 * the real block of universe 1: they fill it, run a command or a display request, and read it back
 * through their own view. That block is shared by name, so each of them sets its levels first and
 * none may rely on what an earlier test left. A fake plug-in takes the built one's place where the
 * test has to control when, or whether, levels arrive.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "bridge/shared_frame.h"
#include "host/opcodes.h"
#include "tests/tools/plughost/fake_plugin.h"
#include "tools/plughost/block_levels.h"
#include "tools/plughost/commands.h"
#include "tools/plughost/offline_host.h"

namespace {

using testing::EndsWith;

// Makes a snapshot without touching shared memory. The problem text is filled in for every state,
// so a line for a held or missing block that printed it would fail its row. Universe 2 keeps the
// expected names apart from universe 1's block, which the later tests use.
BlockSnapshot snapshotOf(BlockSnapshot::State state, bool foreign = false) {
  BlockSnapshot snapshot;
  snapshot.universe = 2;
  snapshot.name = "dmx512map_ruk_2";
  snapshot.state = state;
  snapshot.problem = "Permission denied";
  // The owner's name and the removal command come back word for word in the expected messages, so
  // a change here has to be made in kForeignLine and in the unreadable row as well.
  if (foreign) snapshot.foreign = ForeignOwner{"alice", "rm /dev/shm/dmx512map_ruk_2"};
  return snapshot;
}

using State = BlockSnapshot::State;

// One situation and the sentence it must give. The channels are those the command named; the rows
// that publish the start levels leave them empty, as no channel was chosen.
struct LineCase {
  State state;
  bool foreign;
  bool fromZero;
  Publication publication;
  std::vector<int> channels;
  const char* line;
};

class Lines : public testing::TestWithParam<LineCase> {};

// Goes through BlockStart alone: the snapshot and --from-zero fix how the channels start, and the
// publication and channels passed to line() say what the command did with them.
TEST_P(Lines, SayWhatTheCommandPublished) {
  const LineCase& c = GetParam();
  const BlockStart start(snapshotOf(c.state, c.foreign), c.fromZero);
  EXPECT_EQ(start.line(c.publication, c.channels), c.line);
}

// Used in both suites: the sentence that ends a command's output at a foreign block is also the
// message that refuses a command there, so the two cannot drift apart.
constexpr const char kForeignLine[] =
    "nothing published: dmx512map_ruk_2 (universe 2) belongs to user alice, and the plug-in "
    "publishes nothing into another user's block: run plughost as alice, or remove the block as "
    "alice or root (rm /dev/shm/dmx512map_ruk_2)";

// Neighbouring channels are joined, so 1, 2, 3, 7 reads "1-3, 7" and a single one takes the
// singular "channel 5". The end of the sentence depends on where the other channels start: at the
// block's levels, at 0 because the block is new, or at 0 because of --from-zero. The last row
// shows that a foreign owner comes before the hint to add --display, which would not help there.
INSTANTIATE_TEST_SUITE_P(
    Plughost, Lines,
    testing::Values(
        LineCase{State::held,
                 false,
                 false,
                 Publication::changedLevels,
                 {1, 2, 3, 7},
                 "published channels 1-3, 7 into dmx512map_ruk_2 (universe 2); every other "
                 "channel keeps the level the block held"},
        LineCase{State::held,
                 false,
                 true,
                 Publication::changedLevels,
                 {5},
                 "published channel 5 into dmx512map_ruk_2 (universe 2); every other channel is "
                 "at 0 (--from-zero)"},
        LineCase{State::missing,
                 false,
                 false,
                 Publication::changedLevels,
                 {5},
                 "published channel 5 into dmx512map_ruk_2 (universe 2), a new block: every other "
                 "channel is at 0"},
        LineCase{State::held,
                 false,
                 false,
                 Publication::startLevels,
                 {},
                 "published dmx512map_ruk_2 (universe 2) again as it was: no level changed"},
        LineCase{State::missing,
                 false,
                 false,
                 Publication::startLevels,
                 {},
                 "published dmx512map_ruk_2 (universe 2), a new block: every channel at 0"},
        LineCase{State::held,
                 false,
                 true,
                 Publication::startLevels,
                 {},
                 "published every channel of dmx512map_ruk_2 (universe 2) at 0 (--from-zero)"},
        LineCase{State::held,
                 false,
                 false,
                 Publication::none,
                 {4, 5},
                 "nothing published: add --display to publish channels 4-5 into dmx512map_ruk_2 "
                 "(universe 2)"},
        LineCase{State::unreadable,
                 true,
                 false,
                 Publication::startLevels,
                 {},
                 "nothing published: dmx512map_ruk_2 (universe 2) belongs to user alice, and the "
                 "plug-in publishes nothing into another user's block; its levels cannot be read "
                 "either, so the channels start at 0: run plughost as alice, or remove the block "
                 "as alice or root (rm /dev/shm/dmx512map_ruk_2)"},
        LineCase{State::held, true, false, Publication::none, {1}, kForeignLine}));

struct RefusalCase {
  State state;
  bool foreign;
  bool fromZero;
  Publication publication;
  const char* message;  // empty: no refusal
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

// Turns a missing refusal into an empty text, so one comparison covers both kinds of row and a
// failure shows the unexpected message.
TEST_P(Refusals, StopACommandThatWouldPublishInVainOrBlindly) {
  const RefusalCase& c = GetParam();
  const BlockStart start(snapshotOf(c.state, c.foreign), c.fromZero);
  const std::optional<Failure> refusal = start.refusal(c.publication);
  EXPECT_EQ(refusal ? refusal->message : "", c.message);
  if (refusal) {
    // A refusal exits with 1, apart from the 2 that a wrong command line gives: the words were
    // right, but the state of the block forbids the command.
    EXPECT_EQ(refusal->exitCode, 1);
  }
}

// Two rules meet here. Another user's block stops a command that changes levels, and --from-zero
// does not help, since nothing would get there. An unreadable block of one's own stops a
// publication unless --from-zero accepts that its levels are lost; with no publication there is
// nothing to lose and no refusal.
INSTANTIATE_TEST_SUITE_P(
    Plughost, Refusals,
    testing::Values(
        RefusalCase{State::held, true, false, Publication::changedLevels, kForeignLine},
        RefusalCase{State::held, true, true, Publication::changedLevels, kForeignLine},
        // A look is harmless even at another user's block: nothing reaches it.
        RefusalCase{State::unreadable, true, false, Publication::startLevels, ""},
        RefusalCase{State::unreadable, false, false, Publication::startLevels,
                    "cannot read dmx512map_ruk_2 (universe 2) (Permission denied), so the levels "
                    "it holds are unknown and a publication would put them at 0: add --from-zero "
                    "to start every channel at 0 anyway"},
        RefusalCase{State::unreadable, false, true, Publication::changedLevels, ""},
        RefusalCase{State::unreadable, false, false, Publication::none, ""},
        RefusalCase{State::held, false, false, Publication::changedLevels, ""},
        RefusalCase{State::missing, false, false, Publication::changedLevels, ""}));

// The built plug-ins, loaded in this process as plughost loads them, on universe 1's block,
// which this test holds a view of to set it up and read it back.
class BridgeBlock : public testing::Test {
 protected:
  void SetUp() override {
    view = openSharedFrame(kFrameMappingName);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use view.words
    // without checking it again.
    ASSERT_NE(view.words, nullptr);
  }
  void TearDown() override { releaseSharedFrame(view); }

  // The block holds entries for the channels given and 0 for every other.
  void hold(const std::map<int, float>& entries) {
    // Clears every channel first, since the block outlives a single test and would still hold the
    // levels of the one before. The index counts from 0 and channels from 1, hence the + 1.
    for (std::size_t i = 0; i < kChannelCount; ++i) store(static_cast<int>(i) + 1, 0.0F);
    for (const auto& [channel, entry] : entries) store(channel, entry);
  }

  // The channel number is the index of its word: channel 1 is words[1], and words[0] belongs to no
  // channel. A word holds the bits of a float, which bit_cast reads unchanged; a plain conversion
  // would turn the bit pattern into a huge number.
  [[nodiscard]] float entry(int channel) const {
    return std::bit_cast<float>(view.words[static_cast<std::size_t>(channel)]);
  }

  // Every entry of channels 1 to 16, the ones a case looks at.
  [[nodiscard]] std::map<int, float> firstEntries() const {
    // Channels at 0 are left out, so an expected map lists the lit ones and a channel lit by
    // mistake shows up as an extra entry.
    std::map<int, float> entries;
    for (int channel = 1; channel <= 16; ++channel) {
      if (entry(channel) != 0.0F) entries[channel] = entry(channel);
    }
    return entries;
  }

  SharedFrameView view;

 private:
  // The inverse of entry(): it stores the float's bits, on the block's scale of 0 to 255 and not
  // the command line's 0 to 1. The channel is not checked, so callers must stay within 1 to
  // kChannelCount.
  void store(int channel, float value) {
    view.words[static_cast<std::size_t>(channel)] = std::bit_cast<std::uint32_t>(value);
  }
};

// One plughost run, with the block before and after it. Both maps use the block's scale, where
// full is 255.
struct SceneCase {
  const char* what;
  const char* plugin;
  // Must not be empty, as the test takes its first word as the command.
  std::vector<std::string_view> words;  // after the command and the plug-in
  std::map<int, float> before;
  std::map<int, float> after;
  const char* line;  // the last line of the output
};

// BridgeBlock is already a testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class Scenes : public BridgeBlock, public testing::WithParamInterface<SceneCase> {};

// Compares the whole map of channels 1 to 16 after the run, not just the channels named, so a
// publication that puts the others to 0 fails the case.
TEST_P(Scenes, ChangeNoChannelTheCommandDoesNotName) {
  const SceneCase& c = GetParam();
  hold(c.before);
  // Puts the plug-in's path behind the command, where plughost expects it: {"set", "2=0.5",
  // "--display"} becomes set PLUGIN 2=0.5 --display.
  std::vector<std::string_view> args = {c.words.front(), c.plugin};
  args.insert(args.end(), c.words.begin() + 1, c.words.end());
  const CommandOutcome outcome = runPlughost(args);
  ASSERT_EQ(outcome.exitCode, 0) << c.what << ": " << outcome.error;
  // Reads through the view opened in SetUp, which shows what the plug-in wrote into the same
  // block.
  EXPECT_EQ(firstEntries(), c.after) << c.what;
  EXPECT_THAT(outcome.output, EndsWith(std::string(c.line) + "\n")) << c.what;
}

constexpr const char kAsItWas[] =
    "published dmx512map_ruk (universe 1) again as it was: no level changed";
// Three channels at full and one at a quarter, 0.25 * 255 = 63.75. As that is no whole number, a
// path that rounded the held levels to bytes would change channel 9 and be noticed.
const std::map<int, float> kShow = {{1, 255.0F}, {2, 255.0F}, {3, 255.0F}, {9, 63.75F}};

// The looks and the audio run publish too, so what they send has to be the levels already there.
// The set cases follow one level to its entry: 0.5 gives 0.5 * 255 = 127.5 and @128 gives 128/255
// * 255 = 128. Without --display the block stays as it was, and with --from-zero the four lit
// channels go out and channel 5 alone is left.
INSTANTIATE_TEST_SUITE_P(
    Plughost, Scenes,
    testing::Values(
        SceneCase{"a look at one parameter",
                  DMX_PLUGIN_LIBRARY,
                  {"params", "--range", "7-7"},
                  kShow,
                  kShow,
                  kAsItWas},
        SceneCase{"a look at every parameter of the live plug-in",
                  DMX_LIVE_PLUGIN_LIBRARY,
                  {"params"},
                  kShow,
                  kShow,
                  kAsItWas},
        SceneCase{"the live plug-in's audio",
                  DMX_LIVE_PLUGIN_LIBRARY,
                  {"process", "--frames", "16", "--blocks", "1"},
                  kShow,
                  kShow,
                  kAsItWas},
        SceneCase{"a channel set and shown",
                  DMX_PLUGIN_LIBRARY,
                  {"set", "2=0.5", "--display"},
                  kShow,
                  {{1, 255.0F}, {2, 127.5F}, {3, 255.0F}, {9, 63.75F}},
                  "published channel 2 into dmx512map_ruk (universe 1); every other channel keeps "
                  "the level the block held"},
        SceneCase{"a range set to a DMX value by the live plug-in",
                  DMX_LIVE_PLUGIN_LIBRARY,
                  {"set", "4-5=@128", "--display"},
                  kShow,
                  {{1, 255.0F}, {2, 255.0F}, {3, 255.0F}, {4, 128.0F}, {5, 128.0F}, {9, 63.75F}},
                  "published channels 4-5 into dmx512map_ruk (universe 1); every other channel "
                  "keeps the level the block held"},
        SceneCase{"a channel set without its display",
                  DMX_PLUGIN_LIBRARY,
                  {"set", "4=1"},
                  kShow,
                  kShow,
                  "nothing published: add --display to publish channel 4 into dmx512map_ruk "
                  "(universe 1)"},
        SceneCase{"a channel set from zero",
                  DMX_PLUGIN_LIBRARY,
                  {"set", "5=1", "--display", "--from-zero"},
                  kShow,
                  {{5, 255.0F}},
                  "published channel 5 into dmx512map_ruk (universe 1); every other channel is at "
                  "0 (--from-zero)"}));

// The cue fades channel 1 to full in 100 ms, starting at time 0. Channel 2 is held at full and not
// named in the cue, so it must come out unchanged.
TEST_F(BridgeBlock, ACueStartsAtTheBlocksLevelsAndLeavesTheOthers) {
  hold({{1, 127.5F}, {2, 255.0F}});
  const std::string cue = testing::TempDir() + "plughost_block.cue";
  // The stream is a temporary that closes at the end of this statement, so the text is in the file
  // before plughost reads it.
  std::ofstream(cue) << "0 1 100% 100\n";
  const CommandOutcome outcome =
      runPlughost({"play", DMX_PLUGIN_LIBRARY, "--cue", cue, "--fast", "--rate", "20", "--json"});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.error;
  // Channel 1 has reached 1 * 255, and channel 2 still has its 255.
  EXPECT_EQ(firstEntries(), (std::map<int, float>{{1, 255.0F}, {2, 255.0F}}));
  const auto report = nlohmann::json::parse(outcome.output);
  // Refreshes at 0, 50 and 100 ms: the fade starts at the block's half, not at 0.
  EXPECT_EQ(report["sends"], 3);
  EXPECT_EQ(report["block"]["start"], "block");
  EXPECT_EQ(report["block"]["published"], true);
  EXPECT_EQ(report["block"]["line"],
            "published channel 1 into dmx512map_ruk (universe 1); every other channel keeps the "
            "level the block held");
}

// The live plug-in's parameter after its 512 channels is its universe: a set or a cue that names
// it as a channel is refused, since a universe is chosen by its number.
TEST(BridgeChannels, AreTheFirst512Parameters) {
  // Puts the host back to its defaults, as its settings are shared by the whole process and
  // another test may have changed them.
  configureOfflineHost({});
  FakePlugin fake;
  fake.record.uniqueID = 0x52554B4C;  // 'RUKL'
  // The added parameters are 0, which the last check relies on. The record's count below has to
  // match the vector's size, as the record is what the host reads.
  fake.parameters.resize(513);
  fake.record.numParams = 513;
  std::string error;
  const HostedPlugin plugin = HostedPlugin::create(FakePlugin::entry(), "live", error);
  ASSERT_TRUE(plugin) << error;
  Arguments arguments;
  arguments.command = Command::Set;
  // Crosses the border on purpose: 510 to 512 are channels and 513 is the universe, so setting the
  // valid part first would leave a trace.
  arguments.levels = {{510, 513, 0.5F}};
  const BlockSnapshot block = snapshotOf(State::missing);
  const CommandOutcome outcome = runOnPlugin(arguments, plugin, "live", &block);
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.error,
            "channel 513 out of range (the plug-in's channels are 1 to 512; --universe N chooses "
            "its universe)");
  // Channel 510 is parameter 509. Still 0, it shows that the whole range was checked before
  // anything was set.
  EXPECT_EQ(fake.parameters[509], 0.0F);
}

// A plug-in that maps the block late, as the live plug-in does after a change of universe: its
// publications reach the block from its third display request on, or never.
TEST_F(BridgeBlock, AwaitingAPublicationAsksAgainUntilTheBlockHoldsTheLevels) {
  // With the block at 0, a level found there later can only have come from the display requests
  // below.
  hold({});
  configureOfflineHost({});
  FakePlugin fake;
  int requests = 0;
  bool reaches = true;
  // Stands in for the plug-in's publication: from the third request on it writes the parameter's
  // value into the block. Parameter 0 is channel 1, hence the 1 + index, and 0-1 becomes 0-255.
  fake.display = [&](VstInt32 index, float value) {
    if (++requests >= 3 && reaches) {
      view.words[1 + static_cast<std::size_t>(index)] =
          std::bit_cast<std::uint32_t>(value * 255.0F);
    }
    return std::string("shown");
  };
  std::string error;
  const HostedPlugin plugin = HostedPlugin::create(FakePlugin::entry(), "fake", error);
  ASSERT_TRUE(plugin) << error;
  (void)plugin.text(effGetParamDisplay, 0);
  // One request has been made already and reached nothing, so the wait has to ask twice more. The
  // 20 seconds are a limit for slow machines: the wait ends once the level is there.
  EXPECT_TRUE(awaitPublication(plugin, kFrameMappingName, {1}, std::chrono::seconds(20)));
  // Exactly three: asking stops at the request that reached the block. Parameter 0 is at 0.25, so
  // the entry is 0.25 * 255 = 63.75.
  EXPECT_EQ(requests, 3);
  EXPECT_EQ(entry(1), 63.75F);
  reaches = false;
  // The count is past 3 by now, so it is reaches that keeps the block from changing. Channel 2
  // stays at 0 while the plug-in has another level, and the wait gives up when its time is over.
  EXPECT_FALSE(awaitPublication(plugin, kFrameMappingName, {2}, std::chrono::milliseconds(100)));
}

}  // namespace
