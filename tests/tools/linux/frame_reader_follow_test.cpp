// The frame reader while another program acts on the block and a host thread publishes into it
// at full speed: it reads every channel right after the change without dying, says what changed
// once, and after the host has looked again it reads what the host publishes.

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "bridge/block_follower.h"
#include "bridge/dmx_frame.h"
#include "tests/bridge/linux/other_program.h"
#include "tests/support/fixture_host.h"
#include "tests/support/publishing_host.h"
#include "tests/support/scratch_name.h"
#include "tests/support/set_clock.h"
#include "tools/dmxframe/frame_reader.h"

namespace {

using Kind = BlockChange::Kind;

// The quarters times 255 are exact in float (0.25 gives 63.75, 0.75 gives 191.25), so the tests
// can compare entries with ==. The other program's 99 matches neither, so a reading of channel 1
// tells whose value it is.
constexpr float kBefore = 0.25F;
constexpr float kAfter = 0.75F;
constexpr float kOthersValue = 99.0F;

enum class Action { truncate, truncateAndBack, remove, replace, closeToEveryone };

struct FollowCase {
  const char* label;
  Action action;
  // Bytes left by the truncating actions, 0 and unused for the others. A channel's entry lies at 4
  // x channel, so 100 bytes end after channel 24 and 2052 after channel 512.
  off_t size;
  Kind first;   // what the reader says right after the change
  Kind second;  // and once the host has looked again
  friend void PrintTo(const FollowCase& row, std::ostream* out) { *out << row.label; }
};

class ReaderFollowsTheName : public testing::TestWithParam<FollowCase> {
 protected:
  // The follower reads this clock, so the host's next look waits until the test moves it.
  void SetUp() override { setClockNow = 0; }

  // Channel 1's entry, or NaN when the block holds none.
  static float firstEntry(const FrameReader& reader) {
    // NaN equals nothing, so an empty block can never pass for an expected value.
    return reader.channelCount() > 0 ? reader.channel(0) : std::nanf("");
  }

  // Reads every channel: past the end of a shrunk block this faults, and must not kill us.
  static float sumOfChannels(const FrameReader& reader) {
    float sum = 0.0F;
    for (std::size_t i = 0; i < reader.channelCount(); ++i) sum += reader.channel(i);
    for (std::size_t i = 0; i < reader.wordCount(); ++i) (void)reader.word(i);
    return sum;
  }

  // Declared first because both members below are built from it, and the follower is given its
  // character pointer.
  const std::string name = scratchName("dmx512map_ruk_reader");
  const OtherProgram other{name};
  BlockFollower follower{name.c_str(), kPlatformBlockOperations, &setClock};
};

}  // namespace

TEST_P(ReaderFollowsTheName, SaysEachChangeOnceAndReadsWhatTheHostPublishesLater) {
  const FollowCase& row = GetParam();
  FixtureHost host;
  PublishingHost publisher(Plugin::on(follower));
  publisher.mark(kBefore);
  // Publishing runs on another thread, so the reader is opened only once the block exists and
  // holds the first value.
  ASSERT_TRUE(aNewReaderSees(name.c_str(), kBefore * 255.0F, std::chrono::seconds(5)));
  FrameReader reader(name.c_str());
  ASSERT_EQ(reader.channel(0), kBefore * 255.0F);

  switch (row.action) {
    case Action::truncate: other.truncateTo(row.size); break;
    case Action::truncateAndBack:
      other.truncateTo(row.size);
      (void)sumOfChannels(reader);
      // The host must keep publishing while the block is still short, before its size is restored.
      ASSERT_TRUE(publisher.goesOn());
      other.truncateTo(static_cast<off_t>(kFrameBytes));
      break;
    case Action::remove: other.remove(); break;
    case Action::replace: other.replaceWith(kOthersValue); break;
    // Permissions are checked when a block is opened, so mappings made earlier keep working and
    // neither step reports a change.
    case Action::closeToEveryone: other.setMode(0); break;
  }
  (void)sumOfChannels(reader);
  // The clock has not moved yet, so this sees the other program's change and not the host's answer
  // to it.
  const BlockChange first = reader.followName();
  EXPECT_EQ(first.kind, row.first);
  if (row.first == Kind::shrank) {
    EXPECT_EQ(first.bytes, static_cast<std::size_t>(row.size));
  }
  if (row.first == Kind::replaced) {
    EXPECT_EQ(firstEntry(reader), kOthersValue);
  }
  EXPECT_EQ(reader.followName().kind, Kind::none) << "said twice";
  (void)sumOfChannels(reader);

  publisher.mark(kAfter);
  // Without this step the host would not look again, and after a removal the reader would wait in
  // vain for a new block.
  setClockNow += BlockFollower::kLookPeriodMs;
  ASSERT_TRUE(publisher.goesOn());
  std::optional<Kind> second;
  // Real time bounds the wait, as the set clock stands still from here on.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  const auto followed = [&] {
    // The value alone is not enough: cut to 4096 bytes, the block still has room for channel 1 and
    // may show 191.25 before it is whole. The size keeps the loop going until the reader has taken
    // up the full frame.
    return firstEntry(reader) == kAfter * 255.0F && reader.frameBytes() == kFrameBytes;
  };
  while (!followed() && std::chrono::steady_clock::now() < deadline) {
    const BlockChange change = reader.followName();
    // Keeps the first change reported. It stays empty when nothing is said, which counts as none
    // below.
    if (change.kind != Kind::none && !second) second = change.kind;
  }

  // Checked again because the loop also ends at its deadline.
  EXPECT_EQ(firstEntry(reader), kAfter * 255.0F);
  EXPECT_EQ(second.value_or(Kind::none), row.second);
  EXPECT_EQ(reader.followName().kind, Kind::none) << "said twice";
  EXPECT_EQ(reader.channelCount(), kChannelCount);
  // Reopened only after the checks, so the later value arrived while the name was closed to
  // everyone.
  if (row.action == Action::closeToEveryone) other.setMode(0600);
  EXPECT_EQ(publisher.stop(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ReaderFollowsTheName,
    testing::Values(
        FollowCase{"TruncatedTo0", Action::truncate, 0, Kind::shrank, Kind::whole},
        FollowCase{"TruncatedTo100", Action::truncate, 100, Kind::shrank, Kind::whole},
        FollowCase{"TruncatedTo2052", Action::truncate, 2052, Kind::shrank, Kind::whole},
        FollowCase{"TruncatedTo4096", Action::truncate, 4096, Kind::shrank, Kind::whole},
        FollowCase{"TruncatedTo16384", Action::truncate, 16384, Kind::shrank, Kind::whole},
        // Read while shrunk, so the reader's pages past the end are gone: it maps the block
        // again without a word, as the block is whole.
        FollowCase{"TruncatedTo0AndBack", Action::truncateAndBack, 0, Kind::none, Kind::none},
        FollowCase{"TruncatedTo100AndBack", Action::truncateAndBack, 100, Kind::none, Kind::none},
        FollowCase{"TruncatedTo4096AndBack", Action::truncateAndBack, 4096, Kind::none, Kind::none},
        FollowCase{"Removed", Action::remove, 0, Kind::removed, Kind::replaced},
        FollowCase{"ReplacedByAWholeBlockWithOtherValues", Action::replace, 0, Kind::replaced,
                   Kind::none},
        FollowCase{"ClosedToEveryone", Action::closeToEveryone, 0, Kind::none, Kind::none}),
    [](const testing::TestParamInfo<FollowCase>& info) { return std::string(info.param.label); });

struct TextCase {
  BlockChange change;
  const char* text;
};

TEST(BlockChangeText, SaysWhatHappenedInOneLine) {
  // Fields left out of a change are zero. The size matters for a replacement: 16416 bytes are a
  // whole frame and go unmentioned, while 100 add the warning about channels past the end.
  const TextCase cases[] = {
      {{Kind::none}, ""},
      {{Kind::replaced, 16416},
       "the shared block \"dmx512map_ruk\" was replaced; reading the new one"},
      {{Kind::replaced, 100},
       "the shared block \"dmx512map_ruk\" was replaced; reading the new one, of 100 bytes, "
       "smaller than a 16416-byte frame; channels past its end read as 0"},
      {{Kind::removed},
       "the shared block \"dmx512map_ruk\" was removed; reading its last frame until a plug-in "
       "instance makes a new one"},
      {{Kind::shrank, 0},
       "the shared block \"dmx512map_ruk\" shrank to 0 bytes, smaller than a 16416-byte frame; "
       "channels past its end read as 0"},
      {{Kind::whole}, "the shared block \"dmx512map_ruk\" holds a whole frame again"},
      {{Kind::unreadable, 0, EACCES},
       "cannot read the new shared block \"dmx512map_ruk\": Permission denied; reading the old "
       "one"},
  };
  for (const TextCase& row : cases) {
    // An EXPECT, so one wrong text does not hide the rows after it.
    EXPECT_EQ(describeBlockChange(row.change, kFrameMappingName), row.text);
  }
}
