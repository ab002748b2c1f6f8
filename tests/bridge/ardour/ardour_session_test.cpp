// Ardour plays automation into each plug-in, and the block is read during the roll the way a DMX
// output program reads it (session.lua looks with dmxframe). Ardour run headless never asks for a
// display text: the live plug-in publishes from its audio callbacks, the bridge not at all.

#include <algorithm>
#include <bit>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "bridge/process_frame.h"
#include "tests/bridge/ardour/ardour_world.h"
#include "tools/dmxframe/frame_reader.h"

namespace {

// The roll: channel 1 goes from 0 to 1 in kRampSeconds; the transport rolls a little longer.
constexpr double kRampSeconds = 2.0;
constexpr double kRollSeconds = 2.5;
constexpr float kChannel2Entry = 127.5F;  // 0.5 x 255
// Enough looks at the block during the ramp to see it rise (session.lua looks every 100 ms).
constexpr std::size_t kFewestLooksOnTheRamp = 8;
// Different values of channel 1 seen on the way up, even where a loaded machine stalls Ardour
// between two looks.
constexpr std::size_t kFewestStepsOnTheRamp = 5;

std::string printed(const SessionRun& run) {
  return "exit " + (run.exitCode ? std::to_string(*run.exitCode) : std::string("none")) +
         ", Ardour printed:\n" + run.output;
}

void expectRolled(const SessionRun& run) {
  ASSERT_EQ(run.exitCode, 0) << printed(run);
  ASSERT_EQ(run.error, "") << printed(run);
  ASSERT_TRUE(run.rolled) << printed(run);
  ASSERT_GT(run.sampleRate, 0) << printed(run);
  ASSERT_GT(run.blockSize, 0) << printed(run);
}

// Channel 1's entry when the automation stands at position: the ramp times 255.
double rampEntry(const SessionRun& run, double position) {
  const double end = kRampSeconds * run.sampleRate;
  return 255.0 * std::clamp(position / end, 0.0, 1.0);
}

TEST_F(ArdourTest, LivePluginFollowsTheAutomationWhileTheTransportRolls) {
  const SessionRun run = ardourWorld().ardour->run(kLiveId, DMXFRAME_PROGRAM, kRollSeconds);
  ASSERT_NO_FATAL_FAILURE(expectRolled(run));

  const double block = run.blockSize;
  const double rampEnd = kRampSeconds * run.sampleRate;
  std::vector<float> onTheRamp;
  bool sawTheTop = false;
  for (const BlockLook& look : run.looks) {
    const auto before = static_cast<double>(look.positionBefore);
    const auto after = static_cast<double>(look.positionAfter);
    SCOPED_TRACE("the look at positions " + std::to_string(look.positionBefore) + "-" +
                 std::to_string(look.positionAfter));
    ASSERT_TRUE(look.channel1 && look.channel2) << printed(run);
    (void)std::printf("position %lld: channel 1 %.4f, channel 2 %.4f\n",
                      static_cast<long long>(look.positionBefore),
                      static_cast<double>(*look.channel1), static_cast<double>(*look.channel2));
    EXPECT_EQ(*look.channel2, kChannel2Entry);
    // Ardour applies automation at the start of each block, and the plug-in publishes at its
    // end: the entry trails the position by up to a block, and the position moves on while
    // dmxframe looks.
    EXPECT_GE(*look.channel1, rampEntry(run, before - 2 * block) - 0.01);
    EXPECT_LE(*look.channel1, rampEntry(run, after + block) + 0.01);
    if (after + block < rampEnd) onTheRamp.push_back(*look.channel1);
    if (before > rampEnd + 2 * block) sawTheTop = *look.channel1 == 255.0F;
  }

  EXPECT_GE(onTheRamp.size(), kFewestLooksOnTheRamp) << printed(run);
  EXPECT_TRUE(std::is_sorted(onTheRamp.begin(), onTheRamp.end())) << "channel 1 only rises";
  const std::set<float> steps(onTheRamp.begin(), onTheRamp.end());
  EXPECT_GE(std::count_if(steps.begin(), steps.end(),
                          [](float entry) { return entry > 0.0F && entry < 255.0F; }),
            kFewestStepsOnTheRamp)
      << "channel 1 seen on its way up";
  EXPECT_TRUE(sawTheTop) << "channel 1 at 255 once the ramp is over\n" << printed(run);
}

// The bridge publishes only on display requests, which Ardour headless never makes: a frame
// that is in the block before the session is there, word for word, during the roll and after.
TEST_F(ArdourTest, BridgeLeavesTheBlockAsItWas) {
  const SharedFrameView block = processFrameView();
  ASSERT_NE(block.words, nullptr);
  ASSERT_EQ(block.wordCount, kFrameWords);
  std::vector<std::uint32_t> before(kFrameWords);
  for (std::size_t i = 0; i < kFrameWords; ++i) {
    before[i] = std::bit_cast<std::uint32_t>(1.0F + static_cast<float>(i));
    block.words[i] = before[i];
  }

  const SessionRun run = ardourWorld().ardour->run(kBridgeId, DMXFRAME_PROGRAM, kRollSeconds);
  ASSERT_NO_FATAL_FAILURE(expectRolled(run));

  ASSERT_GE(run.looks.size(), kFewestLooksOnTheRamp) << printed(run);
  for (const BlockLook& look : run.looks) {
    EXPECT_EQ(look.channel1, std::bit_cast<float>(before[1]));
    EXPECT_EQ(look.channel2, std::bit_cast<float>(before[2]));
  }
  const FrameReader reader;
  ASSERT_EQ(reader.wordCount(), kFrameWords);
  for (std::size_t i = 0; i < kFrameWords; ++i) {
    ASSERT_EQ(reader.word(i), before[i]) << "word " << i;
  }
}

}  // namespace
