// number_text and parse_number against the standard conversions, side by side on the same values:
// coordinates in decimal degrees, grid kilometres, small whole numbers (plotter units, counts) and
// short fractions (minutes, seconds, label sizes). After the run the ratios are printed with the goals.

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_report.h"
#include "textio/number_text.h"

namespace {
std::atomic<long> allocation_count{0};
}  // namespace

// Counted so the report can show that the append forms allocate nothing.
// Not inlined, so the compiler does not pair a new-expression with free() and warn.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocation_count;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace mapsheet::textio {
namespace {

constexpr std::size_t value_count = 4096;  // a quarter each of the four kinds of value
constexpr double double_text_goal = 1.2;   // number_text(double) against std::to_chars precision 16
constexpr double integer_text_goal = 1.2;  // number_text(int16) against std::to_chars of an int
constexpr double parse_goal = 1.5;         // parse_number(double) against std::from_chars

struct Values {
  std::vector<double> doubles;
  std::vector<float> singles;
  std::vector<std::int16_t> integers;
  std::vector<std::string> texts;  // the doubles as std::to_chars writes them (from_chars reads them)
};

const Values& values() {
  static const Values all = [] {
    Values made;
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> latitude(30, 48);
    std::uniform_real_distribution<double> longitude(70, 125);
    std::uniform_real_distribution<double> kilometres(-300, 5000);
    std::uniform_int_distribution<int> small(-2000, 20000);
    std::uniform_int_distribution<int> hundredths(0, 5999);
    for (std::size_t i = 0; i < value_count; ++i) {
      double value = 0;
      switch (i % 4) {
        case 0: value = i % 8 == 0 ? latitude(random) : longitude(random); break;
        case 1: value = kilometres(random); break;
        case 2: value = small(random); break;
        default: value = hundredths(random) / 100.0; break;
      }
      made.doubles.push_back(value);
      made.singles.push_back(static_cast<float>(value));
      made.integers.push_back(static_cast<std::int16_t>(small(random)));
      std::array<char, 32> text{};
      const auto end = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, 16);
      made.texts.emplace_back(text.data(), end.ptr);
    }
    return made;
  }();
  return all;
}

void report_per_value(benchmark::State& state, long allocations_before) {
  const double processed = static_cast<double>(state.iterations()) * value_count;
  state.SetItemsProcessed(static_cast<std::int64_t>(processed));
  state.counters["ns_per_value"] =
      benchmark::Counter(processed * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_value"] = static_cast<double>(allocation_count - allocations_before) / processed;
}

// The loops write into one line kept across values, as the channels do.
template <typename T>
void run_append(benchmark::State& state, const std::vector<T>& input) {
  std::string line;
  line.reserve(64);
  const long allocations_before = allocation_count;
  for (auto _ : state) {
    for (const T value : input) {
      line.clear();
      append_number_text(line, value);
      benchmark::DoNotOptimize(line.data());
    }
  }
  report_per_value(state, allocations_before);
}

template <typename T>
void run_write(benchmark::State& state, const std::vector<T>& input) {
  std::array<char, number_text_room> text{};
  const long allocations_before = allocation_count;
  for (auto _ : state) {
    for (const T value : input) {
      benchmark::DoNotOptimize(write_number_text(text.data(), value));
      benchmark::ClobberMemory();
    }
  }
  report_per_value(state, allocations_before);
}

template <typename T>
void run_string(benchmark::State& state, const std::vector<T>& input) {
  const long allocations_before = allocation_count;
  for (auto _ : state)
    for (const T value : input) benchmark::DoNotOptimize(number_text(value));
  report_per_value(state, allocations_before);
}

template <typename T, typename... Format>
void run_to_chars(benchmark::State& state, const std::vector<T>& input, Format... format) {
  std::array<char, 64> text{};
  const long allocations_before = allocation_count;
  for (auto _ : state) {
    for (const T value : input) {
      const auto end = std::to_chars(text.data(), text.data() + text.size(), value, format...);
      benchmark::DoNotOptimize(end.ptr);
      benchmark::ClobberMemory();
    }
  }
  report_per_value(state, allocations_before);
}

void BM_number_text_double_append(benchmark::State& state) { run_append(state, values().doubles); }
void BM_number_text_double_string(benchmark::State& state) { run_string(state, values().doubles); }
void BM_number_text_double_write(benchmark::State& state) { run_write(state, values().doubles); }
void BM_to_chars_double_precision16(benchmark::State& state) {
  run_to_chars(state, values().doubles, std::chars_format::general, 16);
}
void BM_snprintf_double_17g(benchmark::State& state) {
  std::array<char, 64> text{};
  const long allocations_before = allocation_count;
  for (auto _ : state) {
    for (const double value : values().doubles) {
      benchmark::DoNotOptimize(std::snprintf(text.data(), text.size(), "%.17g", value));
      benchmark::ClobberMemory();
    }
  }
  report_per_value(state, allocations_before);
}

void BM_number_text_single_append(benchmark::State& state) { run_append(state, values().singles); }
void BM_number_text_single_string(benchmark::State& state) { run_string(state, values().singles); }
void BM_number_text_single_write(benchmark::State& state) { run_write(state, values().singles); }
void BM_to_chars_single_precision7(benchmark::State& state) {
  run_to_chars(state, values().singles, std::chars_format::general, 7);
}

void BM_number_text_integer_append(benchmark::State& state) { run_append(state, values().integers); }
void BM_number_text_integer_string(benchmark::State& state) { run_string(state, values().integers); }
void BM_number_text_integer_write(benchmark::State& state) { run_write(state, values().integers); }
// The cost of the std::string append itself, which std::to_chars does not pay: the same texts,
// already made, appended to a line.
void BM_string_append_integer_text(benchmark::State& state) {
  std::vector<std::string> texts;
  for (const std::int16_t value : values().integers) texts.push_back(number_text(value));
  std::string line;
  line.reserve(64);
  const long allocations_before = allocation_count;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      line.clear();
      line.append(text.data(), text.size());
      benchmark::DoNotOptimize(line.data());
    }
  }
  report_per_value(state, allocations_before);
}
void BM_to_chars_int(benchmark::State& state) {
  std::vector<int> wide(values().integers.begin(), values().integers.end());
  run_to_chars(state, wide);
}

void BM_parse_number_double(benchmark::State& state) {
  const long allocations_before = allocation_count;
  for (auto _ : state)
    for (const std::string& text : values().texts) benchmark::DoNotOptimize(parse_number(text, ValueKind::double_));
  report_per_value(state, allocations_before);
}
void BM_parse_double(benchmark::State& state) {
  const long allocations_before = allocation_count;
  for (auto _ : state)
    for (const std::string& text : values().texts) benchmark::DoNotOptimize(parse_double(text));
  report_per_value(state, allocations_before);
}
void BM_from_chars_double(benchmark::State& state) {
  const long allocations_before = allocation_count;
  for (auto _ : state) {
    for (const std::string& text : values().texts) {
      double value = 0;
      std::from_chars(text.data(), text.data() + text.size(), value);
      benchmark::DoNotOptimize(value);
    }
  }
  report_per_value(state, allocations_before);
}
void BM_strtod(benchmark::State& state) {
  const long allocations_before = allocation_count;
  for (auto _ : state)
    for (const std::string& text : values().texts) benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
  report_per_value(state, allocations_before);
}

BENCHMARK(BM_number_text_double_append);
BENCHMARK(BM_number_text_double_string);
BENCHMARK(BM_number_text_double_write);
BENCHMARK(BM_to_chars_double_precision16);
BENCHMARK(BM_snprintf_double_17g);
BENCHMARK(BM_number_text_single_append);
BENCHMARK(BM_number_text_single_string);
BENCHMARK(BM_number_text_single_write);
BENCHMARK(BM_to_chars_single_precision7);
BENCHMARK(BM_number_text_integer_append);
BENCHMARK(BM_number_text_integer_string);
BENCHMARK(BM_number_text_integer_write);
BENCHMARK(BM_string_append_integer_text);
BENCHMARK(BM_to_chars_int);
BENCHMARK(BM_parse_number_double);
BENCHMARK(BM_parse_double);
BENCHMARK(BM_from_chars_double);
BENCHMARK(BM_strtod);

}  // namespace
}  // namespace mapsheet::textio

int main(int argc, char** argv) {
  using namespace mapsheet::textio;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  values();  // made before timing starts
  mapsheet::bench::RatioReporter reporter(value_count);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("BM_number_text_double_append", "BM_to_chars_double_precision16", double_text_goal);
  reporter.print_ratio("BM_number_text_double_string", "BM_to_chars_double_precision16", double_text_goal);
  reporter.print_ratio("BM_number_text_double_write", "BM_to_chars_double_precision16", double_text_goal);
  reporter.print_ratio("BM_number_text_integer_append", "BM_to_chars_int", integer_text_goal);
  reporter.print_ratio("BM_number_text_integer_string", "BM_to_chars_int", integer_text_goal);
  reporter.print_ratio("BM_number_text_integer_write", "BM_to_chars_int", integer_text_goal);
  reporter.print_ratio("BM_parse_number_double", "BM_from_chars_double", parse_goal);
  benchmark::Shutdown();
  return 0;
}
