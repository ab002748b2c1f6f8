#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/work_folder.h"
#include "tests/tools/dmxout/e2e/olad_instance.h"
#include "tests/tools/dmxout/e2e/sandbox.h"

// What the end-to-end tests of dmxout do again and again: publish levels through the plug-in,
// run dmxout, and wait for a universe in olad. Every wait is bounded.

// The longest a published level may take to show in olad: dmxout reads the block 44 times a
// second, so this is ample even on a loaded machine.
inline constexpr std::chrono::milliseconds kArrival{5000};

// What a test program of olad's shares among its tests.
struct OladWorld {
  Sandbox sandbox;
  // The logs and configuration of the run, readable by olad's user.
  WorkFolder work{"dmxout_e2e"};
  std::unique_ptr<OladInstance> olad{};
  int files = 0;

  // A new file name in the work folder for a log of purpose.
  std::string file(const std::string& purpose);
};

// The main of such a program: enters the sandbox before anything else, so that every process
// started from then on shares the namespaces (oladUser is the user olad runs as under root),
// runs the tests with environment set up first, and keeps the work folder when one failed.
// world points to the program's world while the tests run.
int runOladTests(int argc, char** argv, const char* oladUser, OladWorld*& world,
                 testing::Environment* environment);

struct Level {
  int channel;
  float level;
};

// The float nearest 1/255 lies a little above it, and its product with 255 rounds to 1.0; the
// float below it is published as 0.99999994.
inline constexpr float kOneStep = 1.0F / 255.0F;
inline const float kJustUnderOneStep = std::nextafter(kOneStep, 0.0F);

// A level and the slot it must become.
struct SlotCase {
  Level level;
  int slot;
};

std::vector<Level> levelsOf(std::span<const SlotCase> cases);
// Channel -> slot, as universeShows expects them.
std::map<int, int> slotsOf(std::span<const SlotCase> cases);

// The programs that publish levels through the plug-in: plughost loading the built library,
// and publish_levels, a linked-in instance, for levels plughost refuses (outside 0-1, NaN).
struct PublishPrograms {
  std::string plughost;
  std::string plugin;
  std::string publishLevels;
};

class LevelPublisher {
 public:
  LevelPublisher(PublishPrograms programs, std::vector<std::string> environment, OladWorld& world)
      : programs(std::move(programs)), environment(std::move(environment)), world(world) {}

  // Sets the levels in one instance loaded by plughost and asks for their display texts, which
  // publishes them, as a DAW showing the parameters does.
  testing::AssertionResult throughPlughost(const std::vector<Level>& levels);
  testing::AssertionResult anyLevels(const std::vector<Level>& levels);

 private:
  PublishPrograms programs;
  std::vector<std::string> environment;
  OladWorld& world;
};

// A level as text that reads back as the same float.
std::string levelText(float level);
// args followed by CH=LEVEL for each level.
std::vector<std::string> channelArguments(std::vector<std::string> args,
                                          const std::vector<Level>& levels);

// Runs a program to its end and expects exit code 0.
testing::AssertionResult runsToTheEnd(const std::vector<std::string>& args,
                                      const std::vector<std::string>& environment,
                                      const std::string& outputFile);

// Waits until olad's universe holds the expected slots (channel -> value), running eachPoll
// before every look.
testing::AssertionResult universeShows(OladInstance& olad, std::uint32_t universe,
                                       const std::map<int, int>& expected,
                                       const std::function<void()>& eachPoll = {},
                                       std::chrono::milliseconds within = kArrival);

// One running dmxout, its output in a file of its own.
class DmxoutRun {
 public:
  DmxoutRun(const std::string& program, std::vector<std::string> options,
            const std::vector<std::string>& environment, std::string outputFile);

  [[nodiscard]] std::string said() const { return readFile(output); }
  [[nodiscard]] std::size_t timesSaid(const std::string& line) const;
  // Waits, at most kArrival (or within), until dmxout has said line, or said it that many times.
  [[nodiscard]] testing::AssertionResult says(const std::string& line, std::size_t times = 1,
                                              std::chrono::milliseconds within = kArrival) const;

  std::optional<int> stop(int signal);
  bool running() { return process.running(); }
  [[nodiscard]] pid_t id() const { return process.id(); }

 private:
  std::string output;
  ChildProcess process;
};
