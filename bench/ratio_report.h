#pragma once
// A console reporter that keeps each benchmark's time per item (a number text, a projected point),
// so that a benchmark program can print its goal ratios after the run. With repetitions
// (--benchmark_repetitions=N) the ratios use the median of the repetitions.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace mapsheet::bench {

// Prints one goal line: what was measured, its figure, the goal and the verdict.
inline void print_verdict(const std::string& what, double figure, double goal, const char* unit = "") {
  std::printf("%-58s %8.2f%s (goal <= %.2f%s: %s)\n", what.c_str(), figure, unit, goal, unit,
              figure <= goal ? "met" : "NOT met");
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Each benchmark iteration handles `items_per_iteration` items.
  explicit RatioReporter(std::size_t items_per_iteration) : items_per_iteration_(items_per_iteration) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations <= 0) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      std::string name = run.benchmark_name();
      if (median) name.resize(name.size() - run.aggregate_name.size() - 1);  // "<name>_median"
      Timing& timing = timings_[name];
      if (timing.from_median && !median) continue;
      timing.from_median = median;
      timing.seconds_per_item =
          run.real_accumulated_time / (static_cast<double>(run.iterations) * static_cast<double>(items_per_iteration_));
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints ours against theirs per item, their ratio and whether it meets `goal`; nothing when
  // either did not run (a --benchmark_filter left it out).
  void print_ratio(const std::string& ours, const std::string& theirs, double goal, const char* per_item = "") const {
    const auto a = timings_.find(ours);
    const auto b = timings_.find(theirs);
    if (a == timings_.end() || b == timings_.end()) return;
    constexpr double ns_per_second = 1e9;
    const double ratio = a->second.seconds_per_item / b->second.seconds_per_item;
    std::printf("%-40s %7.1f ns%s, %-34s %7.1f ns%s: ratio %.2f (goal <= %.2f: %s)\n", ours.c_str(),
                a->second.seconds_per_item * ns_per_second, per_item, theirs.c_str(),
                b->second.seconds_per_item * ns_per_second, per_item, ratio, goal, ratio <= goal ? "met" : "NOT met");
  }

 private:
  struct Timing {
    double seconds_per_item = 0;
    bool from_median = false;
  };
  std::size_t items_per_iteration_;
  std::map<std::string, Timing> timings_;
};

}  // namespace mapsheet::bench
