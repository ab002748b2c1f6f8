// Two live instances on two tracks of one Ardour session, on universes 1 and 2 through their
// Universe parameter, with different automation on channel 1 of each (universes.lua): each
// universe's block follows its own track during the roll and shows nothing of the other's, and
// the session saved and opened again brings both universes back. Ardour keeps the parameter as
// the plug-in reports it and restores it from there, so a plug-in that read it back wrongly would
// come back on universe 1.

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/universe_blocks.h"
#include "tests/bridge/ardour/ardour_world.h"

namespace {

constexpr double kRampSeconds = 2.0;
constexpr double kRollSeconds = 2.5;
// Channel 2 of each track, without automation: 0.25 and 0.75 times 255.
constexpr float kChannel2OnUniverse1 = 63.75F;
constexpr float kChannel2OnUniverse2 = 191.25F;
constexpr std::size_t kFewestLooksOnTheRamp = 8;

// One look at both blocks: positions around it, then channels 1 and 2 of universe 1 and of
// universe 2 (nothing for a block that could not be read).
struct UniversesLook {
  std::int64_t positionBefore = 0;
  std::int64_t positionAfter = 0;
  std::array<std::optional<float>, 4> entries;
};

struct UniversesRun {
  std::optional<int> exitCode;
  std::string output;
  int sampleRate = 0;
  int blockSize = 0;
  std::vector<UniversesLook> looks;
  std::map<int, float> universeValues;  // track -> its parameter 512 after opening
  bool rolled = false;
  std::string error;
};

std::optional<float> entryOf(const std::string& text) {
  if (text == "none") return std::nullopt;
  return std::stof(text);
}

UniversesRun parse(const ToolRun& tool) {
  UniversesRun run;
  run.exitCode = tool.exitCode;
  run.output = tool.output;
  std::istringstream lines(tool.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "session") {
      words >> run.sampleRate >> run.blockSize;
    } else if (kind == "sample") {
      UniversesLook look;
      words >> look.positionBefore >> look.positionAfter;
      for (std::optional<float>& entry : look.entries) {
        std::string text;
        words >> text;
        entry = entryOf(text);
      }
      run.looks.push_back(look);
    } else if (kind == "universe") {
      int track = 0;
      float value = 0.0F;
      words >> track >> value;
      run.universeValues[track] = value;
    } else if (kind == "rolled") {
      run.rolled = true;
    } else if (kind == "error") {
      run.error = line.substr(kind.size() + 1);
    }
  }
  return run;
}

std::string printed(const UniversesRun& run) {
  return "exit " + (run.exitCode ? std::to_string(*run.exitCode) : std::string("none")) +
         ", Ardour printed:\n" + run.output;
}

void removeBlocks() {
  for (const unsigned universe : {1U, 2U}) {
    if (shm_unlink((std::string("/") + universeBlockName(universe)).c_str()) != 0) {
      ASSERT_EQ(errno, ENOENT);
    }
  }
}

UniversesRun runUniverses(const std::string& folder, const char* mode) {
  ArdourHost& ardour = *ardourWorld().ardour;
  std::ostringstream seconds;
  seconds << kRollSeconds;
  return parse(ardour.runScript(ARDOUR_UNIVERSES_SCRIPT,
                                {folder, std::to_string(kLiveId), seconds.str(), mode},
                                folder + "-" + mode + ".log"));
}

// Channel 1's entry on the rising ramp of universe 1 at position, and on the falling one of
// universe 2 (255 minus the rising one).
double risingEntry(const UniversesRun& run, double position) {
  return 255.0 * std::clamp(position / (kRampSeconds * run.sampleRate), 0.0, 1.0);
}

// Every look during the roll: each block holds its own track's channel 2 and a channel 1 on its
// own ramp, where Ardour applies automation at the start of a block and the plug-in publishes at
// its end, so an entry trails the position by up to a block. A block of a universe an instance
// has just moved to may be mapped up to a second late: universe 2's block may be missing in the
// first second.
void expectEachBlockFollowsItsOwnTrack(const UniversesRun& run) {
  ASSERT_EQ(run.exitCode, 0) << printed(run);
  ASSERT_EQ(run.error, "") << printed(run);
  ASSERT_TRUE(run.rolled) << printed(run);
  ASSERT_GT(run.sampleRate, 0) << printed(run);
  const double block = run.blockSize;
  const double rampEnd = kRampSeconds * run.sampleRate;
  std::vector<float> rising;
  std::vector<float> falling;
  for (const UniversesLook& look : run.looks) {
    const auto before = static_cast<double>(look.positionBefore);
    const auto after = static_cast<double>(look.positionAfter);
    SCOPED_TRACE("the look at positions " + std::to_string(look.positionBefore) + "-" +
                 std::to_string(look.positionAfter));
    const auto& [first1, first2, second1, second2] = look.entries;
    ASSERT_TRUE(first1 && first2) << printed(run);
    EXPECT_EQ(*first2, kChannel2OnUniverse1) << "universe 1 shows another track";
    EXPECT_GE(*first1, risingEntry(run, before - 2 * block) - 0.01);
    EXPECT_LE(*first1, risingEntry(run, after + block) + 0.01);
    if (!second1 || !second2) {
      EXPECT_LT(before, run.sampleRate) << "universe 2's block is still missing";
      continue;
    }
    EXPECT_EQ(*second2, kChannel2OnUniverse2) << "universe 2 shows another track";
    EXPECT_LE(*second1, 255.0 - risingEntry(run, before - 2 * block) + 0.01);
    EXPECT_GE(*second1, 255.0 - risingEntry(run, after + block) - 0.01);
    if (after + block < rampEnd) {
      rising.push_back(*first1);
      falling.push_back(*second1);
    }
  }
  EXPECT_GE(falling.size(), kFewestLooksOnTheRamp) << printed(run);
  EXPECT_TRUE(std::is_sorted(rising.begin(), rising.end()));
  EXPECT_TRUE(std::is_sorted(falling.rbegin(), falling.rend()));
  ASSERT_FALSE(run.looks.empty());
  EXPECT_EQ(run.looks.back().entries[0], 255.0F) << "universe 1 at the top once the ramp is over";
  EXPECT_EQ(run.looks.back().entries[2], 0.0F) << "universe 2 at the bottom";
}

TEST_F(ArdourTest, TwoTracksOnTwoUniversesFollowTheirOwnAutomationAndComeBackWithTheSession) {
  ASSERT_NO_FATAL_FAILURE(removeBlocks());
  const std::string folder = ardourWorld().ardour->newSessionFolder();
  const UniversesRun made = runUniverses(folder, "make");
  ASSERT_NO_FATAL_FAILURE(expectEachBlockFollowsItsOwnTrack(made));

  // Opened again with no blocks left: whatever the blocks show comes from the session opened.
  ASSERT_NO_FATAL_FAILURE(removeBlocks());
  const UniversesRun opened = runUniverses(folder, "open");
  EXPECT_EQ(opened.universeValues, (std::map<int, float>{{1, 0.0F}, {2, 1.0F / 63.0F}}))
      << printed(opened);
  ASSERT_NO_FATAL_FAILURE(expectEachBlockFollowsItsOwnTrack(opened));
}

}  // namespace
