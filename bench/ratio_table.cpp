/*
 * Collects benchmark times while the console report prints, then adds a Markdown table that sets
 * cases against their floors. The library calls ReportContext first, ReportRuns as results arrive
 * and Finalize at the end; the first two fill the maps and the CPU count that Finalize draws on.
 * Times are kept in nanoseconds, and a negative one means there is none.
 */
#include "bench/ratio_table.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <utility>

namespace {

// GetAdjustedRealTime is per iteration in the run's own unit, so dividing by the unit's multiplier
// gives seconds: 2.5 us becomes 2.5 / 1e6 * 1e9 = 2500 ns.
double nanoseconds(const benchmark::BenchmarkReporter::Run& run) {
  return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
}

// A time with a unit that keeps three or four significant digits.
std::string formatTime(double ns) {
  char text[32];
  if (ns < 0.0) return "-";
  if (ns < 1000.0) {
    (void)std::snprintf(text, sizeof text, "%.2f ns", ns);
  } else if (ns < 1e6) {
    (void)std::snprintf(text, sizeof text, "%.3f us", ns / 1e3);
  } else {
    (void)std::snprintf(text, sizeof text, "%.3f ms", ns / 1e6);
  }
  return text;
}

}  // namespace

// Plain text without colours: the report goes into logs and the documentation.
RatioTable::RatioTable(std::vector<CostPair> pairs)
    : ConsoleReporter(OO_Tabular), pairs(std::move(pairs)) {}

bool RatioTable::ReportContext(const Context& context) {
  cpuCount = context.cpu_info.num_cpus;
  return ConsoleReporter::ReportContext(context);
}

void RatioTable::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // A failed run contributes no time; it only sets the flag that later decides the exit code.
    if (run.error_occurred) {
      failed = true;
      continue;
    }
    // Repetitions share function_name, so their times gather under one key.
    const std::string& name = run.run_name.function_name;
    if (run.run_type == Run::RT_Iteration) {
      iterationTimes[name].push_back(nanoseconds(run));
    } else if (run.aggregate_name == "median") {
      reportedMedians[name] = nanoseconds(run);
    }
  }
  ConsoleReporter::ReportRuns(runs);
}

double RatioTable::medianNanoseconds(const std::string& name) const {
  // Repetitions that were reported one by one give their own median; with only the aggregates
  // reported, the library's median stands in.
  if (const auto found = iterationTimes.find(name); found != iterationTimes.end()) {
    // Sorts a copy, as the method is const. An entry exists only once a time was pushed, so times
    // is not empty. Four times give middle 2 and the mean of times[1] and times[2]; five give
    // times[2].
    std::vector<double> times = found->second;
    std::sort(times.begin(), times.end());
    const std::size_t middle = times.size() / 2;
    return times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2.0;
  }
  if (const auto found = reportedMedians.find(name); found != reportedMedians.end()) {
    return found->second;
  }
  return -1.0;
}

void RatioTable::Finalize() {
  ConsoleReporter::Finalize();
  // A Markdown table, so that a run can go into the documentation as it stands.
  std::ostream& out = GetOutputStream();
  char line[200];
  (void)std::snprintf(line, sizeof line,
                      "\nCosts against their floors (median real time, %d CPUs)\n\n", cpuCount);
  out << line;
  (void)std::snprintf(line, sizeof line, "| %-22s | %-23s | %11s | %11s | %6s | %-13s |\n", "case",
                      "floor", "time", "floor time", "ratio", "goal");
  out << line;
  out << "|------------------------|-------------------------|------------:|------------:|-------:|"
         "---------------|\n";
  for (const CostPair& pair : pairs) {
    const double time = medianNanoseconds(pair.name);
    const double floor = medianNanoseconds(pair.floorName);
    if (time < 0.0 || floor < 0.0) continue;  // filtered out of this run, or failed
    const double ratio = time / floor;
    char goal[32] = "-";
    // The unrounded ratio decides: 1.504 against a goal of 1.5 prints as 1.50 yet reads "missed".
    if (pair.goal != kNoGoal) {
      (void)std::snprintf(goal, sizeof goal, "<= %.2f %s", pair.goal,
                          ratio <= pair.goal ? "met" : "missed");
    }
    (void)std::snprintf(line, sizeof line, "| %-22s | %-23s | %11s | %11s | %6.2f | %-13s |\n",
                        pair.name.c_str(), pair.floorName.c_str(), formatTime(time).c_str(),
                        formatTime(floor).c_str(), ratio, goal);
    out << line;
  }
  out.flush();
}

int runWithRatioTable(int argc, char** argv, std::vector<CostPair> pairs) {
  // Whatever is left in argv after the program name counts as unknown, so benchmark::Initialize
  // must have taken out the library's flags before this call.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioTable table(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&table);
  benchmark::Shutdown();
  return table.anyFailed() ? 1 : 0;
}
