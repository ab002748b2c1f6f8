/*
 * Tests the way from cue text to timed channel sends. parseCue turns the text into a Cue or into
 * an error that names the file, and CueTimeline turns a Cue and a refresh rate into the sends due
 * at each refresh. The timeline tests walk the refreshes upward from 0 and write each send as a
 * string, so a whole run compares as one list.
 */
#include <gtest/gtest.h>

#include "tools/plughost/cue.h"
#include "tools/plughost/cue_timeline.h"
#include "tools/plughost/text_output.h"

namespace {

TEST(CueParse, ReadsChangesWithCommentsBlanksTabsAndWindowsLineEnds) {
  const char* text =
      "# a comment line\n"
      "\n"
      "0 1 0.5\r\n"
      "  250\t3-5  1   1000   # trailing comment\n"
      "100 512 .25";  // no final newline
  std::string error;
  const std::optional<Cue> cue = parseCue(text, "c.cue", error);
  ASSERT_TRUE(cue) << error;
  const std::vector<CueChange> wanted = {
      {0, 1, 1, 0.5F, 0, 3}, {250, 3, 5, 1.0F, 1000, 4}, {100, 512, 512, 0.25F, 0, 5}};
  EXPECT_EQ(cue->changes, wanted);
}

struct BadCue {
  const char* text;
  const char* error;
};

class BadCues : public testing::TestWithParam<BadCue> {};

TEST_P(BadCues, NameTheFileTheLineAndTheReason) {
  std::string error;
  EXPECT_FALSE(parseCue(GetParam().text, "c.cue", error));
  EXPECT_EQ(error, GetParam().error);
}

// The first case fails on its third line after a good change and a comment, which shows that the
// count includes both. 86400001 is one more than the milliseconds in 24 hours and gets the same
// message as text that is no number. The last error has no line, as it concerns the whole cue.
INSTANTIATE_TEST_SUITE_P(
    Plughost, BadCues,
    testing::Values(
        BadCue{"0 1 0.5\n# fine so far\n100 2\n",
               "c.cue:3: expected TIME_MS CHANNEL[-LAST] LEVEL [FADE_MS], got 2 fields"},
        BadCue{"0 1 0.5 10 20\n",
               "c.cue:1: expected TIME_MS CHANNEL[-LAST] LEVEL [FADE_MS], got 5 fields"},
        BadCue{"-5 1 0.5\n", "c.cue:1: time '-5' is not a whole number of ms"},
        BadCue{"1.5 1 0.5\n", "c.cue:1: time '1.5' is not a whole number of ms"},
        BadCue{"86400001 1 0.5\n", "c.cue:1: time '86400001' is not a whole number of ms"},
        BadCue{"100\n", "c.cue:1: expected TIME_MS CHANNEL[-LAST] LEVEL [FADE_MS], got 1 field"},
        BadCue{"0 0 0.5\n", "c.cue:1: channel 0 out of range (channels start at 1)"},
        BadCue{"0 8-2 0.5\n", "c.cue:1: '8-2' runs backwards (write 2-8)"},
        BadCue{"0 x 0.5\n", "c.cue:1: 'x' is not a channel or a range A-B"},
        BadCue{"0 1 bright\n", "c.cue:1: 'bright' is not a level (0.5, 50% or @128)"},
        BadCue{"0 1 101%\n", "c.cue:1: level 101% out of range (0% to 100%)"},
        BadCue{"0 1 @256\n", "c.cue:1: level @256 out of range (@0 to @255)"},
        BadCue{"0 1 1.5\n", "c.cue:1: level 1.5 out of range (0 to 1)"},
        BadCue{"0 1 1e400\n", "c.cue:1: level 1e400 out of range (0 to 1)"},
        BadCue{"0 1 0.5 soon\n", "c.cue:1: fade 'soon' is not a whole number of ms"},
        BadCue{"# only comments\n\n", "c.cue: the cue holds no level changes"}));

TEST(CueParse, TakesLevelsInEveryForm) {
  std::string error;
  // Levels too small for a float, 1e-300 and 1e-400, come out as 0 and are no error, while 1e400
  // is refused in BadCues.
  const std::optional<Cue> cue =
      parseCue("0 1 1e-300\n0 2 .5\n0 3 1E-1\n0 4 1e-400\n0 5 25%\n0 6 @255\n", "c.cue", error);
  ASSERT_TRUE(cue) << error;
  ASSERT_EQ(cue->changes.size(), 6U);
  EXPECT_EQ(cue->changes[0].level, 0.0F);
  EXPECT_EQ(cue->changes[1].level, 0.5F);
  EXPECT_EQ(cue->changes[2].level, 0.1F);
  EXPECT_EQ(cue->changes[3].level, 0.0F);
  EXPECT_EQ(cue->changes[4].level, 0.25F);
  EXPECT_EQ(cue->changes[5].level, 1.0F);
}

TEST(CueFile, AFolderIsSaidToBeOne) {
  std::string error;
  EXPECT_FALSE(readCueFile(testing::TempDir(), error));
  EXPECT_EQ(error, testing::TempDir() + ": is a folder, not a cue file");
}

TEST(CueParse, FindsTheFirstChangeBeyondThePlugInsChannels) {
  std::string error;
  const std::optional<Cue> cue = parseCue("0 1 0\n10 4-9 1\n20 12 1\n", "c.cue", error);
  ASSERT_TRUE(cue) << error;
  EXPECT_EQ(firstChangeAbove(*cue, 12), nullptr);
  ASSERT_NE(firstChangeAbove(*cue, 8), nullptr);
  EXPECT_EQ(firstChangeAbove(*cue, 8)->line, 2);
}

// Everything a timeline sends, refresh by refresh, as "k:channel=level".
std::vector<std::string> playAll(const char* text, int rate) {
  std::string error;
  const std::optional<Cue> cue = parseCue(text, "c.cue", error);
  // ASSERT macros return without a value and fit only void functions. This records the failure,
  // and the next line returns before the empty optional is read.
  EXPECT_TRUE(cue) << error;
  if (!cue) return {};
  CueTimeline timeline(*cue, rate);
  std::vector<std::string> sends;
  // Refresh k falls at k * 1000 / rate ms: at a rate of 10, refresh 3 is at 300 ms.
  for (std::uint64_t k = 0; k < timeline.refreshCount(); ++k) {
    for (const CueTimeline::Send& send : timeline.sendsAt(k)) {
      sends.push_back(std::to_string(k) + ":" + std::to_string(send.channel) + "=" +
                      floatText(send.level));
    }
  }
  return sends;
}

struct TimelineCase {
  const char* what;
  const char* cue;
  int rate;
  std::vector<std::string> sends;
};

class Timelines : public testing::TestWithParam<TimelineCase> {};

TEST_P(Timelines, SendWhatTheHostShowsAtEachRefresh) {
  EXPECT_EQ(playAll(GetParam().cue, GetParam().rate), GetParam().sends) << GetParam().what;
}

// At a rate of 10 the refreshes are 100 ms apart. A fade to 1 over 250 ms shows 100/250 = 0.4 and
// 200/250 = 0.8, and as 250 lies between refreshes 2 and 3, refresh 3 shows the end level. Where
// two fades overlap, the first has reached 0.5 at 200 ms, and the second takes that down to 0 by
// 400 ms, passing 0.25 at 300 ms.
INSTANTIATE_TEST_SUITE_P(
    Plughost, Timelines,
    testing::Values(
        TimelineCase{"a fade glides from 0 and ends exactly on its level",
                     "0 1 1 400",
                     10,
                     {"0:1=0", "1:1=0.25", "2:1=0.5", "3:1=0.75", "4:1=1"}},
        TimelineCase{"the last refresh comes at or after the end",
                     "0 1 1 250",
                     10,
                     {"0:1=0", "1:1=0.4", "2:1=0.8", "3:1=1"}},
        TimelineCase{"a channel that sits still is sent once",
                     "0 1 0.5\n0 2 1 200",
                     10,
                     {"0:1=0.5", "0:2=0", "1:2=0.5", "2:2=1"}},
        TimelineCase{"a jump to the level a channel has is still sent",
                     "0 1 0.5\n300 1 0.5",
                     10,
                     {"0:1=0.5", "3:1=0.5"}},
        TimelineCase{"a change between refreshes shows at the next one",
                     "0 1 0\n150 1 1",
                     10,
                     {"0:1=0", "2:1=1"}},
        TimelineCase{
            "changes at the same time apply in line order", "0 1 0.2\n0 1 0.7", 10, {"0:1=0.7"}},
        TimelineCase{
            "lines need not be in time order", "200 1 1\n0 1 0.5", 10, {"0:1=0.5", "2:1=1"}},
        TimelineCase{"a fade starts from where an earlier fade has got to",
                     "0 1 1 400\n200 1 0 200",
                     10,
                     {"0:1=0", "1:1=0.25", "2:1=0.5", "3:1=0.25", "4:1=0"}},
        TimelineCase{"a range sends its channels in order",
                     "0 5-7 0.5",
                     1,
                     {"0:5=0.5", "0:6=0.5", "0:7=0.5"}}));

TEST(CueTimelineStart, FadesStartFromTheLevelsChannelsStartAt) {
  std::string error;
  const std::optional<Cue> cue = parseCue("0 1 1 200\n0 2 0\n", "c.cue", error);
  ASSERT_TRUE(cue) << error;
  // Channel 1 starts at 0.5, so halfway through its 200 ms fade to 1 it shows 0.75. Channel 2
  // starts at 1 but jumps to 0 at time 0, so its start level is not sent.
  CueTimeline timeline(*cue, 10, [](int channel) { return channel == 1 ? 0.5F : 1.0F; });
  std::vector<std::string> sends;
  for (std::uint64_t k = 0; k < timeline.refreshCount(); ++k) {
    for (const CueTimeline::Send& send : timeline.sendsAt(k)) {
      sends.push_back(std::to_string(k) + ":" + std::to_string(send.channel) + "=" +
                      floatText(send.level));
    }
  }
  EXPECT_EQ(sends, (std::vector<std::string>{"0:1=0.5", "0:2=0", "1:1=0.75", "2:1=1"}));
}

TEST(CueTimelineClock, RefreshesFollowTheRate) {
  std::string error;
  const std::optional<Cue> cue = parseCue("0 1 0\n1000 1 1\n", "c.cue", error);
  ASSERT_TRUE(cue) << error;
  const CueTimeline timeline(*cue, 44);
  // The last change is at 1000 ms, which is refresh 44, and refresh 0 counts too, which makes 45.
  EXPECT_EQ(timeline.refreshCount(), 45U);
  EXPECT_DOUBLE_EQ(timeline.refreshTimeMs(0), 0.0);
  EXPECT_DOUBLE_EQ(timeline.refreshTimeMs(44), 1000.0);
}

}  // namespace
