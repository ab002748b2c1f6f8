// Another program acts on the block while a host thread publishes into it at full speed: it
// shrinks it, removes it, replaces it, closes it to everyone, gives it to another user. The host
// must live through all of it, and a reader that opens the block by name afterwards must see
// what the host publishes later (or, for a block the host must leave alone, nothing of it).
//
// The instances follow a block of the test's own name by a clock the test sets, so "a second
// later" takes no time; the last cases use the process's own block and the real clock.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/block_follower.h"
#include "bridge/dmx_bridge.h"
#include "bridge/live_plugin_main.h"
#include "tests/bridge/linux/other_program.h"
#include "tests/support/fixture_host.h"
#include "tests/support/publishing_host.h"
#include "tests/support/scratch_name.h"
#include "tests/support/set_clock.h"
#include "tools/dmxframe/frame_reader.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kReaderDeadline{5000};
// The marker levels: exact in float32, and so are their products with 255.
constexpr float kBefore = 0.25F;
constexpr float kAfter = 0.75F;
constexpr off_t kTailStart = 2052;
constexpr uid_t kOtherUser = 65534;

enum class Action {
  truncate,         // to size
  truncateAndBack,  // to size, and back to a whole frame once the host has written past the end
  remove,
  replace,          // by a new whole block holding other values
  closeToEveryone,  // chmod 0000, and back once the host has gone on for a while
  giveAway,         // to another user
  giveAwayAndTruncate,
};

struct ChangeCase {
  const char* label;
  Action action;
  off_t size;
  friend void PrintTo(const ChangeCase& row, std::ostream* out) { *out << row.label; }
};

class ChangedBlock : public testing::TestWithParam<ChangeCase> {
 protected:
  void SetUp() override { setClockNow = 0; }

  void act(const ChangeCase& row, const PublishingHost& host) const {
    switch (row.action) {
      case Action::truncate: other.truncateTo(row.size); break;
      case Action::truncateAndBack:
        other.truncateTo(row.size);
        ASSERT_TRUE(host.goesOn());
        other.truncateTo(static_cast<off_t>(kFrameBytes));
        // Bytes the host's next publications must overwrite, as they rewrite the whole frame.
        other.fill(kTailStart, static_cast<off_t>(kFrameBytes), 0x5A);
        break;
      case Action::remove: other.remove(); break;
      case Action::replace: other.replaceWith(99.0F); break;
      case Action::closeToEveryone: other.setMode(0); break;
      case Action::giveAway:
      case Action::giveAwayAndTruncate:
        other.giveTo(kOtherUser);
        if (row.action == Action::giveAwayAndTruncate) other.truncateTo(row.size);
        break;
    }
  }

  // Starts the host thread, waits until a new reader sees its first marker, and then lets the
  // other program act.
  void publishAndAct(const ChangeCase& row) {
    publisher.emplace(Plugin::on(follower));
    publisher->mark(kBefore);
    ASSERT_TRUE(aNewReaderSees(name.c_str(), kBefore * 255.0F, kReaderDeadline));
    ASSERT_NO_FATAL_FAILURE(act(row, *publisher));
  }

  const std::string name = scratchName("dmx512map_ruk_changes");
  const OtherProgram other{name};
  BlockFollower follower{name.c_str(), kPlatformBlockOperations, &setClock};
  std::optional<PublishingHost> publisher;
};

// Changes after which the block is still this user's.
class BlockChangedUnderAHost : public ChangedBlock {};

// Changes that give the block to another user.
class BlockGivenAwayUnderAHost : public ChangedBlock {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "giving the block to another user needs root";
    ChangedBlock::SetUp();
  }
};

// The bytes of the image the host publishes last: channel 1 at kAfter, channels 2 to 4 at 0.5,
// everything else zero.
std::vector<unsigned char> hostsImage() {
  std::vector<float> words(kFrameWords, 0.0F);
  words[1] = kAfter * 255.0F;
  for (std::size_t word = 2; word <= 4; ++word) words[word] = 127.5F;
  std::vector<unsigned char> bytes(kFrameBytes);
  std::memcpy(bytes.data(), words.data(), kFrameBytes);
  return bytes;
}

}  // namespace

TEST_P(BlockChangedUnderAHost, TheHostLivesAndANewReaderSeesWhatItPublishesLater) {
  const ChangeCase& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(publishAndAct(row));
  ASSERT_TRUE(publisher->goesOn()) << "the host stopped publishing";
  publisher->mark(kAfter);
  setClockNow += BlockFollower::kLookPeriodMs;
  ASSERT_TRUE(publisher->goesOn());
  if (row.action == Action::closeToEveryone) other.setMode(0600);

  EXPECT_TRUE(aNewReaderSees(name.c_str(), kAfter * 255.0F, kReaderDeadline));
  EXPECT_EQ(publisher->stop(), 1);
  EXPECT_EQ(publisher->wrongTexts(), 0U);
  EXPECT_EQ(other.contents(), hostsImage())
      << "the block holds the host's whole image, and only it";
}

// A block another user now owns (and may truncate) is left alone: once the host has looked,
// nothing it publishes reaches the block any more, and it lives.
TEST_P(BlockGivenAwayUnderAHost, TheHostLivesAndLeavesTheBlockAlone) {
  ASSERT_NO_FATAL_FAILURE(publishAndAct(GetParam()));
  setClockNow += BlockFollower::kLookPeriodMs;
  const auto deadline = std::chrono::steady_clock::now() + kReaderDeadline;
  while (follower.view().words != nullptr && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_EQ(follower.view().words, nullptr) << "the host still writes the block";
  // A publication already under way when the host looked may still land.
  ASSERT_TRUE(publisher->goesOn(2));
  const std::vector<unsigned char> left = other.contents();
  publisher->mark(kAfter);
  ASSERT_TRUE(publisher->goesOn());
  setClockNow += BlockFollower::kLookPeriodMs;  // and it tries again, and leaves it again
  ASSERT_TRUE(publisher->goesOn());

  EXPECT_EQ(other.contents(), left);
  EXPECT_EQ(publisher->stop(), 1);
  EXPECT_EQ(publisher->wrongTexts(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, BlockChangedUnderAHost,
    testing::Values(ChangeCase{"TruncatedTo0", Action::truncate, 0},
                    ChangeCase{"TruncatedTo100", Action::truncate, 100},
                    ChangeCase{"TruncatedTo2052", Action::truncate, 2052},
                    ChangeCase{"TruncatedTo4096", Action::truncate, 4096},
                    ChangeCase{"TruncatedTo16384", Action::truncate, 16384},
                    ChangeCase{"TruncatedTo0AndBack", Action::truncateAndBack, 0},
                    ChangeCase{"TruncatedTo100AndBack", Action::truncateAndBack, 100},
                    ChangeCase{"TruncatedTo2052AndBack", Action::truncateAndBack, 2052},
                    ChangeCase{"TruncatedTo4096AndBack", Action::truncateAndBack, 4096},
                    ChangeCase{"TruncatedTo16384AndBack", Action::truncateAndBack, 16384},
                    ChangeCase{"Removed", Action::remove, 0},
                    ChangeCase{"ReplacedByAWholeBlockWithOtherValues", Action::replace, 0},
                    ChangeCase{"ClosedToEveryoneAndOpenedAgain", Action::closeToEveryone, 0}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.label); });

INSTANTIATE_TEST_SUITE_P(
    Changes, BlockGivenAwayUnderAHost,
    testing::Values(ChangeCase{"Kept", Action::giveAway, 0},
                    ChangeCase{"AndTruncatedTo100", Action::giveAwayAndTruncate, 100}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.label); });

namespace {

struct RealClockCase {
  const char* label;
  bool remove;  // else truncate to nothing
  friend void PrintTo(const RealClockCase& row, std::ostream* out) { *out << row.label; }
};

class ProcessBlockChanged : public testing::TestWithParam<RealClockCase> {
 protected:
  const BlockSetAside aside{kFrameMappingName};
};

// How long a look may take to come: a second by the schedule, and some slack for a busy machine.
constexpr milliseconds kFoundAgainWithin{2000};

// Marks kBefore on host, waits until a new reader sees it, removes or empties the process's block
// as the row says, marks kAfter and expects a new reader to see that within about a second.
template <typename Host>
void expectFoundAgainAfterTheChange(Host& host, const RealClockCase& row) {
  const std::string path = std::string("/dev/shm/") + kFrameMappingName;
  host.mark(kBefore);
  ASSERT_TRUE(aNewReaderSees(kFrameMappingName, kBefore * 255.0F, kReaderDeadline));

  if (row.remove) {
    ASSERT_EQ(std::remove(path.c_str()), 0) << std::strerror(errno);
  } else {
    ASSERT_EQ(truncate(path.c_str(), 0), 0) << std::strerror(errno);
  }
  host.mark(kAfter);
  milliseconds took{};

  EXPECT_TRUE(aNewReaderSees(kFrameMappingName, kAfter * 255.0F, kReaderDeadline, &took));
  EXPECT_LE(took, kFoundAgainWithin);
  testing::Test::RecordProperty("found_again_ms", static_cast<int>(took.count()));
}

}  // namespace

// The way a host goes: an instance made through the plug-in entry, the process's follower of the
// block "dmx512map_ruk", the real clock.
TEST_P(ProcessBlockChanged, ANewReaderSeesLaterValuesWithinAboutASecond) {
  FixtureHost host;
  PublishingHost publisher(Plugin::create());
  expectFoundAgainAfterTheChange(publisher, GetParam());
  EXPECT_EQ(publisher.stop(), 1);
  EXPECT_EQ(publisher.wrongTexts(), 0U);
}

INSTANTIATE_TEST_SUITE_P(RealClock, ProcessBlockChanged,
                         testing::Values(RealClockCase{"Removed", true},
                                         RealClockCase{"TruncatedToNothing", false}),
                         [](const testing::TestParamInfo<RealClockCase>& info) {
                           return std::string(info.param.label);
                         });

namespace {

// A host that only plays: over and over it sets channel 1 to the marker level and runs one audio
// block of the live plug-in, and never asks for a display text, as a DAW rendering headless does.
class PlayingHost {
 public:
  explicit PlayingHost(Plugin plugin) : plugin(std::move(plugin)) {
    thread = std::thread([this] { run(); });
  }
  ~PlayingHost() { stop(); }
  PlayingHost(const PlayingHost&) = delete;
  PlayingHost& operator=(const PlayingHost&) = delete;

  void mark(float level) { marker.store(level, std::memory_order_relaxed); }
  void stop() {
    if (!thread.joinable()) return;
    stopping = true;
    thread.join();
  }

 private:
  void run() {
    std::vector<float> left(kFrames, 0.0F);
    std::vector<float> right(kFrames, 0.0F);
    float* channels[] = {left.data(), right.data()};
    while (!stopping.load(std::memory_order_relaxed)) {
      plugin.setParameter(0, marker.load(std::memory_order_relaxed));
      plugin.processReplacing(channels, channels, static_cast<VstInt32>(kFrames));
      // A block of 256 frames at 48 kHz lasts about 5 ms.
      std::this_thread::sleep_for(milliseconds(5));
    }
  }

  static constexpr std::size_t kFrames = 256;
  Plugin plugin;
  std::atomic<float> marker{0.0F};
  std::atomic<bool> stopping{false};
  std::thread thread;
};

}  // namespace

// The live plug-in publishes from its audio callbacks only and never looks at the block there:
// the process's watcher looks for it, so the lights follow a block made anew all the same.
TEST_P(ProcessBlockChanged, ALiveInstanceThatOnlyPlaysIsSeenInTheNewBlockWithinAboutASecond) {
  FixtureHost host;
  PlayingHost player(Plugin::create(&livePluginMain));
  expectFoundAgainAfterTheChange(player, GetParam());
}
