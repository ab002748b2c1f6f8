// The whole chain once: automation in an Ardour session, the live plug-in publishing it into the
// block, dmxout streaming the block to a real olad, and the universe read back from olad with
// OLA's client API while the transport rolls.

#include <csignal>
#include <cstdio>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "tests/bridge/ardour/ardour_world.h"
#include "tests/tools/dmxout/e2e/olad_instance.h"

namespace {

using std::chrono::milliseconds;

constexpr std::uint32_t kUniverse = 1;
constexpr double kRollSeconds = 2.5;
constexpr milliseconds kLookEvery{50};
// The longest the last frame may take to show in olad once the session is over.
constexpr milliseconds kArrival{5000};
constexpr std::size_t kFewestStepsSeen = 3;

using Slots = std::pair<int, int>;  // channels 1 and 2 as olad holds them

std::optional<Slots> fetchSlots(OladInstance& olad) {
  const auto universe = olad.fetchUniverse(kUniverse);
  if (!universe) return std::nullopt;
  return Slots{(*universe)[0], (*universe)[1]};
}

class ArdourChain : public ArdourTest {
 protected:
  void SetUp() override {
    ArdourTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(ardourWorld().sandbox.problem, "");
    olad = std::make_unique<OladInstance>(
        ardourWorld().sandbox, OlaPrograms{OLAD_PROGRAM, OLA_DEV_INFO_PROGRAM, OLA_PATCH_PROGRAM},
        ardourWorld().workDir);
    ASSERT_EQ(olad->prepare(), "");
    ASSERT_EQ(olad->start(), "");
    ASSERT_EQ(olad->patchDummyOutput(kUniverse), "");
  }

  std::unique_ptr<OladInstance> olad;
};

TEST_F(ArdourChain, AutomationReachesOladThroughTheBlockAndDmxout) {
  ChildProcess dmxout({{DMXOUT_PROGRAM, "--universe", std::to_string(kUniverse)},
                       olad->environment(),
                       ardourWorld().workDir + "/dmxout.log",
                       {},
                       0});
  ASSERT_TRUE(dmxout.started());
  ArdourHost::Session session = ardourWorld().ardour->start(kLiveId, "", kRollSeconds);

  std::vector<Slots> seen;
  while (session.process.running()) {
    std::this_thread::sleep_for(kLookEvery);
    if (const auto slots = fetchSlots(*olad)) seen.push_back(*slots);
  }
  const SessionRun run = ArdourHost::finish(session);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ASSERT_TRUE(run.rolled) << run.output;
  const auto deadline = std::chrono::steady_clock::now() + kArrival;
  std::optional<Slots> last = fetchSlots(*olad);
  while (last != Slots{255, 127} && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kLookEvery);
    last = fetchSlots(*olad);
  }

  EXPECT_EQ(last, (Slots{255, 127})) << "channel 1 at the top of the ramp, channel 2 at 0.5";
  std::set<int> steps;
  int previous = 0;
  for (const auto& [first, second] : seen) {
    if (first == 0 && second == 0) continue;  // before the first frame reached olad
    (void)std::printf("olad: channel 1 %d, channel 2 %d\n", first, second);
    EXPECT_EQ(second, 127);
    EXPECT_GE(first, previous) << "channel 1 only rises";
    previous = first;
    if (first > 0 && first < 255) steps.insert(first);
  }
  EXPECT_GE(steps.size(), kFewestStepsSeen) << "channel 1 seen in olad on its way up";
  EXPECT_EQ(dmxout.stop(SIGTERM, milliseconds(3000)), 0);
}

}  // namespace
