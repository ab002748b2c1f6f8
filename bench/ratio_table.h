#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// A benchmark case and the floor it is measured against: the cheapest way the same work can
// physically be done. The ratio of the two, not either time, is the figure that counts; goal is
// the ratio the case should stay within, or kNoGoal for a case shown for comparison only.
inline constexpr double kNoGoal = 0.0;

struct CostPair {
  std::string name;
  std::string floorName;
  double goal;
};

// Reports as the console does and then prints a table with one row per pair: case, floor, their
// times, ratio and goal, with the median of the repetitions (or the single run) of each benchmark.
// It sets no threshold: a missed goal is shown, never turned into a failure.
class RatioTable : public benchmark::ConsoleReporter {
 public:
  explicit RatioTable(std::vector<CostPair> pairs);

  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  // Whether any benchmark stopped with an error, so that a smoke run can fail on it.
  [[nodiscard]] bool anyFailed() const noexcept { return failed; }

 private:
  // The median time of a benchmark in nanoseconds; negative when it did not run.
  [[nodiscard]] double medianNanoseconds(const std::string& name) const;

  std::vector<CostPair> pairs;
  std::map<std::string, std::vector<double>> iterationTimes;
  std::map<std::string, double> reportedMedians;
  int cpuCount = 0;
  bool failed = false;
};

// The main of a benchmark program whose benchmarks are registered: runs them with the table of
// pairs and answers the exit code, 1 when an argument is unknown or a benchmark failed.
int runWithRatioTable(int argc, char** argv, std::vector<CostPair> pairs);
