// dmxframe --watch, the program itself in a process of its own, while another program acts on
// the block and a host thread publishes at full speed: it lives, says each change once on stderr,
// and its grid comes to show what the host publishes later.

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/block_follower.h"
#include "bridge/dmx_frame.h"
#include "tests/bridge/linux/other_program.h"
#include "tests/support/child_process.h"
#include "tests/support/fixture_host.h"
#include "tests/support/publishing_host.h"
#include "tests/support/set_clock.h"

namespace {

using std::chrono::milliseconds;

// dmxframe looks at the name about once a second; this is ample for a look or two.
constexpr milliseconds kSaidWithin{5000};

std::size_t timesIn(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// This process's environment, for a program that should run as the test itself does.
std::vector<std::string> inheritedEnvironment() {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable)
    variables.emplace_back(*variable);
  return variables;
}

// dmxframe --watch --channels 1, its stdout and stderr in files of their own.
class WatchingDmxframe {
 public:
  WatchingDmxframe()
      : out(stem() + ".out"),
        err(stem() + ".err"),
        child(Launch{.args = {DMXFRAME_PROGRAM, "--watch", "--channels", "1"},
                     .environment = inheritedEnvironment(),
                     .outputFile = out,
                     .errorFile = err}) {}
  ~WatchingDmxframe() {
    child.kill();
    (void)std::remove(out.c_str());
    (void)std::remove(err.c_str());
  }
  WatchingDmxframe(const WatchingDmxframe&) = delete;
  WatchingDmxframe& operator=(const WatchingDmxframe&) = delete;

  [[nodiscard]] bool started() const { return child.started(); }
  [[nodiscard]] std::string said() const { return readFile(err); }

  // Waits until stderr holds part; false when it did not come in time.
  [[nodiscard]] testing::AssertionResult says(const std::string& part) const {
    const auto deadline = std::chrono::steady_clock::now() + kSaidWithin;
    while (timesIn(said(), part) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    if (timesIn(said(), part) != 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "dmxframe did not say \"" << part << "\"; it said:\n"
                                       << said();
  }

  // Waits until one of the grids drawn so far shows text; false when it did not come in time.
  // Standard output is a file, so dmxframe writes each new grid in plain text after the last one.
  [[nodiscard]] testing::AssertionResult shows(const std::string& text) const {
    const auto deadline = std::chrono::steady_clock::now() + kSaidWithin;
    std::string drawn;
    do {
      drawn = readFile(out);
      if (drawn.find(text) != std::string::npos) return testing::AssertionSuccess();
      std::this_thread::sleep_for(milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return testing::AssertionFailure() << "the grid does not show " << text << ":\n" << drawn;
  }

  [[nodiscard]] bool running() { return child.running(); }

  // Stops it as a user does; answers its exit code (128 + the signal that ended it), or -1 when
  // it did not end in time and had to be killed.
  int stop() { return child.stop(SIGINT, kSaidWithin).value_or(-1); }

 private:
  static std::string stem() {
    return testing::TempDir() + "dmxframe_watch_" + std::to_string(getpid());
  }

  std::string out;
  std::string err;
  ChildProcess child;
};

enum class Action { remove, truncateToNothing, replace, closeToEveryone };

struct WatchCase {
  const char* label;
  Action action;
  // What dmxframe says once the other program has acted, and once the host has looked again.
  std::vector<std::string> lines;
  friend void PrintTo(const WatchCase& row, std::ostream* out) { *out << row.label; }
};

class DmxframeWatches : public testing::TestWithParam<WatchCase> {
 protected:
  void SetUp() override { setClockNow = 0; }

  const BlockSetAside aside{kFrameMappingName};
  const OtherProgram other{kFrameMappingName};
  BlockFollower follower{kFrameMappingName, kPlatformBlockOperations, &setClock};
};

const std::string kBlock = "dmxframe: the shared block \"dmx512map_ruk\" ";

}  // namespace

TEST_P(DmxframeWatches, LivesSaysEachChangeOnceAndShowsTheHostsLaterValues) {
  const WatchCase& row = GetParam();
  FixtureHost host;
  PublishingHost publisher(Plugin::on(follower));
  publisher.mark(0.25F);
  ASSERT_TRUE(aNewReaderSees(kFrameMappingName, 0.25F * 255.0F, kSaidWithin));
  WatchingDmxframe dmxframe;
  ASSERT_TRUE(dmxframe.started());
  ASSERT_TRUE(dmxframe.shows(" 63"));

  switch (row.action) {
    case Action::remove: other.remove(); break;
    case Action::truncateToNothing: other.truncateTo(0); break;
    case Action::replace: other.replaceWith(99.0F); break;
    case Action::closeToEveryone: other.setMode(0); break;
  }
  if (!row.lines.empty()) {
    ASSERT_TRUE(dmxframe.says(row.lines.front()));
  }
  publisher.mark(0.75F);
  setClockNow += BlockFollower::kLookPeriodMs;
  if (row.action == Action::closeToEveryone) other.setMode(0600);

  EXPECT_TRUE(dmxframe.shows("191"));
  for (const std::string& line : row.lines) {
    EXPECT_TRUE(dmxframe.says(line));
    EXPECT_EQ(timesIn(dmxframe.said(), line), 1U) << dmxframe.said();
  }
  EXPECT_TRUE(dmxframe.running());
  EXPECT_EQ(dmxframe.stop(), 0) << dmxframe.said();
  EXPECT_EQ(publisher.stop(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DmxframeWatches,
    testing::Values(WatchCase{"Removed",
                              Action::remove,
                              {kBlock + "was removed",
                               kBlock + "was replaced; reading the new one\n"}},
                    WatchCase{"TruncatedToNothing",
                              Action::truncateToNothing,
                              {kBlock + "shrank to 0 bytes", kBlock + "holds a whole frame again"}},
                    WatchCase{"ReplacedByAWholeBlockWithOtherValues",
                              Action::replace,
                              {kBlock + "was replaced; reading the new one\n"}},
                    WatchCase{"ClosedToEveryoneAndOpenedAgain", Action::closeToEveryone, {}}),
    [](const testing::TestParamInfo<WatchCase>& info) { return std::string(info.param.label); });
