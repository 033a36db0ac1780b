#pragma once
// A console reporter that keeps each benchmark's time per item (a number text, a projected point),
// so that a benchmark program can print its goal ratios after the run.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace mapsheet::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Each benchmark iteration handles `items_per_iteration` items.
  explicit RatioReporter(std::size_t items_per_iteration) : items_per_iteration_(items_per_iteration) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        seconds_per_item_[run.benchmark_name()] =
            run.real_accumulated_time / (static_cast<double>(run.iterations) * items_per_iteration_);
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints ours against theirs per item, their ratio and whether it meets `goal`; nothing when
  // either did not run (a --benchmark_filter left it out).
  void print_ratio(const char* ours, const char* theirs, double goal, const char* per_item = "") const {
    const auto a = seconds_per_item_.find(ours);
    const auto b = seconds_per_item_.find(theirs);
    if (a == seconds_per_item_.end() || b == seconds_per_item_.end()) return;
    constexpr double ns_per_second = 1e9;
    const double ratio = a->second / b->second;
    std::printf("%-30s %6.1f ns%s, %-30s %6.1f ns%s: ratio %.2f (goal <= %.2f: %s)\n", ours,
                a->second * ns_per_second, per_item, theirs, b->second * ns_per_second, per_item, ratio, goal,
                ratio <= goal ? "met" : "NOT met");
  }

 private:
  std::size_t items_per_iteration_;
  std::map<std::string, double> seconds_per_item_;
};

}  // namespace mapsheet::bench
