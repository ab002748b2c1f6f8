/*
 * Polls and one-shot program runs that turn what an olad and a dmxout do into GoogleTest results.
 * runOladTests owns the shared OladWorld and lends it out through a pointer while the tests run;
 * LevelPublisher takes its log names from that world. Levels become command-line arguments through
 * channelArguments and go to programs that run to their end, while universeShows and
 * DmxoutRun::says look again and again until a deadline passes.
 */
#include "tests/tools/dmxout/e2e/e2e_steps.h"

#include <cstdio>
#include <thread>

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kStopGrace{3000};
constexpr milliseconds kToolTimeout{10000};
constexpr milliseconds kPollStep{20};

}  // namespace

std::string OladWorld::file(const std::string& purpose) {
  // The counter is shared by all purposes, so no two names from one world collide: "publish-1.log"
  // may be followed by "dmxout-2.log".
  return work.path() + "/" + purpose + "-" + std::to_string(++files) + ".log";
}

int runOladTests(int argc, char** argv, const char* oladUser, OladWorld*& world,
                 testing::Environment* environment) {
  // The braces initialize the members in order, so enterSandbox returns before the work folder is
  // made.
  OladWorld state{enterSandbox(oladUser)};
  if (!state.work.made()) return 1;
  testing::InitGoogleTest(&argc, argv);
  world = &state;
  // GoogleTest takes ownership of environment and deletes it, so the caller must pass one made
  // with new and not delete it.
  testing::AddGlobalTestEnvironment(environment);
  const int result = RUN_ALL_TESTS();
  // state is local to this function, so the pointer must not outlive the run.
  world = nullptr;
  // The instance goes before the folder is finished with, and before the sandbox it refers to.
  state.olad.reset();
  state.work.finish(result == 0, "the logs of olad and dmxout");
  return result;
}

testing::AssertionResult LevelPublisher::throughPlughost(const std::vector<Level>& levels) {
  auto args = channelArguments({programs.plughost, "set", programs.plugin}, levels);
  args.emplace_back("--display");
  return runsToTheEnd(args, environment, world.file("publish"));
}

testing::AssertionResult LevelPublisher::anyLevels(const std::vector<Level>& levels) {
  return runsToTheEnd(channelArguments({programs.publishLevels}, levels), environment,
                      world.file("publish"));
}

std::vector<Level> levelsOf(std::span<const SlotCase> cases) {
  std::vector<Level> levels;
  levels.reserve(cases.size());
  for (const SlotCase& row : cases) levels.push_back(row.level);
  return levels;
}

// When two cases name the same channel the later slot wins, whereas levelsOf keeps both levels in
// order.
std::map<int, int> slotsOf(std::span<const SlotCase> cases) {
  std::map<int, int> slots;
  for (const SlotCase& row : cases) slots[row.level.channel] = row.slot;
  return slots;
}

std::string levelText(float level) {
  // Nine significant digits identify any float: 0.1F becomes "0.100000001". The longest results,
  // such as "-1.17549435e-38", take 15 characters, well within the buffer.
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.9g", static_cast<double>(level));
  return text;
}

// Channel 3 at level 0.5 is appended as "3=0.5", after whatever args already holds.
std::vector<std::string> channelArguments(std::vector<std::string> args,
                                          const std::vector<Level>& levels) {
  for (const Level& level : levels) {
    args.push_back(std::to_string(level.channel) + "=" + levelText(level.level));
  }
  return args;
}

testing::AssertionResult runsToTheEnd(const std::vector<std::string>& args,
                                      const std::vector<std::string>& environment,
                                      const std::string& outputFile) {
  const ToolRun run = runProgram({args, environment, {}, {}, 0}, outputFile, kToolTimeout);
  // An exit code that is absent compares unequal to 0, so a program without one fails here and is
  // reported as "timeout".
  if (run.exitCode == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << args[0] << " ended with " << (run.exitCode ? std::to_string(*run.exitCode) : "timeout")
         << ":\n"
         << run.output;
}

// Only the channels in expected are compared; the others may hold anything. Channels count from 1
// and must lie within 1 to 512, since channel 1 is read from index 0.
testing::AssertionResult universeShows(OladInstance& olad, std::uint32_t universe,
                                       const std::map<int, int>& expected,
                                       const std::function<void()>& eachPoll, milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  // Holds the latest look only: a failed fetch empties it again, even after an earlier one
  // succeeded.
  std::optional<std::vector<std::uint8_t>> slots;
  auto matches = [&] {
    if (!slots) return false;
    for (const auto& [channel, value] : expected) {
      if ((*slots)[static_cast<std::size_t>(channel - 1)] != value) return false;
    }
    return true;
  };
  // Nothing has been fetched at first, so even an empty expected needs one successful fetch. The
  // deadline is checked between rounds, so a slow eachPoll or fetch can run past it.
  while (!matches() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPollStep);
    if (eachPoll) eachPoll();
    slots = olad.fetchUniverse(universe);
  }
  // The loop may also have ended on the deadline, so the last look decides.
  if (matches()) return testing::AssertionSuccess();
  auto failure = testing::AssertionFailure();
  if (!slots) return failure << "olad's universe " << universe << " could not be read";
  failure << "after " << within.count() << " ms, universe " << universe
          << ", channel: expected / in olad";
  for (const auto& [channel, value] : expected) {
    failure << "\n  " << channel << ": " << value << " / "
            << static_cast<int>((*slots)[static_cast<std::size_t>(channel - 1)]);
  }
  return failure;
}

DmxoutRun::DmxoutRun(const std::string& program, std::vector<std::string> options,
                     const std::vector<std::string>& environment, std::string outputFile)
    : output(std::move(outputFile)) {
  options.insert(options.begin(), program);
  process = ChildProcess({options, environment, output, {}, 0});
}

// Counts line anywhere in the output, not just as a whole line, and overlapping finds count too:
// "aa" is in "aaa" twice.
std::size_t DmxoutRun::timesSaid(const std::string& line) const {
  const std::string text = said();
  std::size_t count = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
    ++count;
  }
  return count;
}

// The count covers the whole output since the start. To wait for a repeat, ask for one more than
// timesSaid gave before the event.
testing::AssertionResult DmxoutRun::says(const std::string& line, std::size_t times,
                                         std::chrono::milliseconds within) const {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (timesSaid(line) < times && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPollStep);
  }
  if (timesSaid(line) >= times) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "dmxout did not say \"" << line << "\" " << times << " times; it said:\n"
         << said();
}

std::optional<int> DmxoutRun::stop(int signal) { return process.stop(signal, kStopGrace); }
