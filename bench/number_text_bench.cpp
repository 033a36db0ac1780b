// number_text and parse_number against the standard conversions, side by side on the same values:
// coordinates in decimal degrees, grid kilometres, small whole numbers (plotter units, counts) and
// short fractions (minutes, seconds, label sizes); 16-bit integers in three mixes (the full range,
// +-9999, 0 to 99) and number texts to read in three mixes (16 digits, record fields, the shortest
// round-trip texts of 17 digits). After the run the ratios are printed with the goals.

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
// Raised by the replaced operator new below, from whichever thread allocates. A benchmark copies
// it just before its timed loop and report_per_value subtracts that copy, so what was allocated
// earlier drops out.
std::atomic<long> allocation_count{0};
}  // namespace

// Counted so the report can show that the append forms allocate nothing.
// Not inlined, so the compiler does not pair a new-expression with free() and warn.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocation_count;
  // malloc(0) may return null, which would look like exhausted memory here, so a request for zero
  // bytes becomes one byte.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// Blocks come from malloc above, so both forms of delete must hand them to free; the sized form
// has no use for the size.
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace mapsheet::textio {
namespace {

constexpr std::size_t value_count = 4096;  // a quarter each of the four kinds of value
constexpr double double_text_goal = 1.2;   // number_text(double) against std::to_chars precision 16
constexpr double integer_text_goal = 1.2;  // number_text(int16) against std::to_chars of an int
constexpr double parse_goal = 1.5;         // parse_number(double) against std::from_chars

// The 16-bit integers in three mixes: plotter positions use the full range, most plotter numbers
// stay within +-9999, pens, line types and counts within 0 to 99.
enum IntegerMix { full_range, within_9999, within_99, integer_mix_count };
// Indexed by IntegerMix, so the names keep the order of the enumerators. integer_mix_count stands
// last and so equals the number of mixes: a new mix goes before it and needs a name here. TextMix
// and its names pair up the same way.
constexpr const char* integer_mix_names[] = {"full_range", "plus_minus_9999", "zero_to_99"};
// Number texts to read in three mixes: the doubles above written with 16 digits, the fields of the
// record and answers files (degrees, minutes, seconds with three decimals, scales), and the
// shortest round-trip texts that need all 17 digits.
enum TextMix { sixteen_digits, record_fields, shortest_17_digits, text_mix_count };
constexpr const char* text_mix_names[] = {"sixteen_digits", "record_fields", "shortest_17_digits"};

// Each vector, those inside the two arrays included, gets one entry per pass of the loop in
// values() and so ends with value_count entries. The figures depend on that: report_per_value and
// the reporter in main divide by value_count, not by the size of the vector that was run.
struct Values {
  std::vector<double> doubles;
  std::vector<float> singles;
  std::vector<std::int16_t> integers[integer_mix_count];
  std::vector<std::string> texts[text_mix_count];
};

// Without a format or precision, std::to_chars writes the fewest digits that read back as the same
// double. That takes at most 24 characters, so 32 are enough and the error code is not looked at.
std::string shortest_text(double value) {
  std::array<char, 32> text{};
  return std::string(text.data(), std::to_chars(text.data(), text.data() + text.size(), value).ptr);
}

// Counts significant digits: sign, point and leading zeros are skipped, and an exponent ends the
// count. "0.0105" has 3, because the zeros before the 1 do not count and the one after it does.
bool has_17_digits(const std::string& text) {
  int digits = 0;
  bool leading = true;
  for (const char c : text) {
    if (c == 'e') break;
    if (c < '0' || c > '9' || (leading && c == '0')) continue;
    leading = false;
    ++digits;
  }
  return digits == 17;
}

// Built on the first call and kept until the program ends, so the registered benchmarks can hold
// references into it. The fixed seed repeats the same draws in each run, but they share one
// generator: adding, dropping or moving a draw changes the values that follow it.
const Values& values() {
  static const Values all = [] {
    Values made;
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> latitude(30, 48);
    std::uniform_real_distribution<double> longitude(70, 125);
    std::uniform_real_distribution<double> kilometres(-300, 5000);
    std::uniform_int_distribution<int> small(-2000, 20000);
    std::uniform_int_distribution<int> hundredths(0, 5999);
    std::uniform_int_distribution<int> whole_16_bits(-32768, 32767);
    std::uniform_int_distribution<int> plus_minus_9999(-9999, 9999);
    std::uniform_int_distribution<int> zero_to_99(0, 99);
    std::uniform_int_distribution<int> degrees(0, 180);
    std::uniform_int_distribution<int> thousandths(0, 59999);
    for (std::size_t i = 0; i < value_count; ++i) {
      double value = 0;
      switch (i % 4) {
        // Of the passes that land here, i = 0, 8, 16 take a latitude and i = 4, 12, 20 a
        // longitude, so each makes up an eighth of the values.
        case 0: value = i % 8 == 0 ? latitude(random) : longitude(random); break;
        case 1: value = kilometres(random); break;
        case 2: value = small(random); break;
        // Gives 0 to 59.99 in steps of a hundredth: a draw of 1234 becomes 12.34.
        default: value = hundredths(random) / 100.0; break;
      }
      made.doubles.push_back(value);
      made.singles.push_back(static_cast<float>(value));
      made.integers[full_range].push_back(static_cast<std::int16_t>(whole_16_bits(random)));
      made.integers[within_9999].push_back(static_cast<std::int16_t>(plus_minus_9999(random)));
      made.integers[within_99].push_back(static_cast<std::int16_t>(zero_to_99(random)));
      std::array<char, 32> text{};
      // The general format drops trailing zeros as %.16g does, so 16 is an upper limit: 12.34 is
      // written as "12.34" and 12000 as "12000".
      const auto end = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, 16);
      made.texts[sixteen_digits].emplace_back(text.data(), end.ptr);
      switch (i % 3) {
        case 0: made.texts[record_fields].push_back(std::to_string(degrees(random))); break;
        // The remainder brings the draw into the range of minutes, so 75 becomes 15. The values 0
        // to 39 therefore come up twice as often as 40 to 59.
        case 1: made.texts[record_fields].push_back(std::to_string(zero_to_99(random) % 60)); break;
        default: {
          const int seconds = thousandths(random);
          // A draw of 7045 splits into 7 and 45 and is padded to "07.045". The buffer still holds
          // the 16-digit text, but snprintf ends its own text with a zero, so the C string read
          // next stops in the right place.
          std::snprintf(text.data(), text.size(), "%02d.%03d", seconds / 1000, seconds % 1000);
          made.texts[record_fields].emplace_back(text.data());
        }
      }
      std::string shortest;
      // Many doubles have a shorter round-trip text, so this draws again until one needs 17
      // digits. The number of draws varies from pass to pass; odd passes try latitudes, even ones
      // longitudes.
      do shortest = shortest_text(i % 2 ? latitude(random) : longitude(random));
      while (!has_17_digits(shortest));
      made.texts[shortest_17_digits].push_back(shortest);
    }
    return made;
  }();
  return all;
}

// Called after the timed loop, when state.iterations() is final. An iteration handles value_count
// values, so 1000 iterations make 4,096,000; if they took 0.1 s, the rate is 40.96 million per
// second and its inverse 24.4 ns per value.
void report_per_value(benchmark::State& state, long allocations_before) {
  const double processed = static_cast<double>(state.iterations()) * value_count;
  state.SetItemsProcessed(static_cast<std::int64_t>(processed));
  // Seconds per value, which the console shows with its prefix ("25.8ns").
  state.counters["per_value"] =
      benchmark::Counter(processed, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_value"] = static_cast<double>(allocation_count - allocations_before) / processed;
}

// The loops write into one line kept across values, as the channels do.
template <typename T>
void run_append(benchmark::State& state, const std::vector<T>& input) {
  std::string line;
  // Reserved before the count is copied, so this allocation stays out of the figure. clear() in
  // the loop keeps the capacity, and a later append allocates only if a text outgrows it.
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
      // The next value overwrites the same buffer, so without this the compiler could treat the
      // stored characters as dead and leave out the work being timed.
      benchmark::ClobberMemory();
    }
  }
  report_per_value(state, allocations_before);
}

// Makes a new result for each value and destroys it within the same statement, so both are part of
// the time, unlike in the append and write forms.
template <typename T>
void run_string(benchmark::State& state, const std::vector<T>& input) {
  const long allocations_before = allocation_count;
  for (auto _ : state)
    for (const T value : input) benchmark::DoNotOptimize(number_text(value));
  report_per_value(state, allocations_before);
}

// The format arguments pass straight on to std::to_chars: a format and a precision for
// floating-point values, none for integers, which then are written in base 10.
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
// Timed for comparison on the console only; main prints no ratio for it, nor for the
// single-precision benchmarks or strtod.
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

// The parser is a template parameter, so a lambda can be inlined into the loop instead of being
// called through a pointer.
template <typename Parse>
void run_parse(benchmark::State& state, const std::vector<std::string>& texts, Parse parse) {
  const long allocations_before = allocation_count;
  for (auto _ : state)
    for (const std::string& text : texts) benchmark::DoNotOptimize(parse(text));
  report_per_value(state, allocations_before);
}

// Reads the longest number at the start of the text and ignores what follows. When nothing can be
// read, std::from_chars leaves value alone and the result is 0.
double from_chars_double(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The function names become the benchmark names. main looks them up as strings, and print_ratio
// prints nothing for a name it does not find, so a renamed function must be renamed there too.
BENCHMARK(BM_number_text_double_append);
BENCHMARK(BM_number_text_double_string);
BENCHMARK(BM_number_text_double_write);
BENCHMARK(BM_to_chars_double_precision16);
BENCHMARK(BM_snprintf_double_17g);
BENCHMARK(BM_number_text_single_append);
BENCHMARK(BM_number_text_single_string);
BENCHMARK(BM_number_text_single_write);
BENCHMARK(BM_to_chars_single_precision7);

// The integer and parse benchmarks, one of each per mix: "<name>/<mix>".
void register_mixed_benchmarks() {
  for (int mix = 0; mix < integer_mix_count; ++mix) {
    const std::string suffix = std::string("/") + integer_mix_names[mix];
    // Refers into the static Values, which outlives this loop; the lambdas run only later, from
    // main.
    const auto& integers = values().integers[mix];
    benchmark::RegisterBenchmark(("BM_number_text_integer_append" + suffix).c_str(),
                                 [&integers](benchmark::State& state) { run_append(state, integers); });
    benchmark::RegisterBenchmark(("BM_number_text_integer_string" + suffix).c_str(),
                                 [&integers](benchmark::State& state) { run_string(state, integers); });
    benchmark::RegisterBenchmark(("BM_number_text_integer_write" + suffix).c_str(),
                                 [&integers](benchmark::State& state) { run_write(state, integers); });
    // The integers are widened so that std::to_chars is timed on int. The copy is made before
    // run_to_chars copies the allocation count and starts its loop, so it affects neither figure.
    benchmark::RegisterBenchmark(("BM_to_chars_int" + suffix).c_str(), [&integers](benchmark::State& state) {
      run_to_chars(state, std::vector<int>(integers.begin(), integers.end()));
    });
  }
  for (int mix = 0; mix < text_mix_count; ++mix) {
    const std::string suffix = std::string("/") + text_mix_names[mix];
    const auto& texts = values().texts[mix];
    benchmark::RegisterBenchmark(("BM_parse_number_double" + suffix).c_str(), [&texts](benchmark::State& state) {
      run_parse(state, texts, [](const std::string& text) { return parse_number(text, ValueKind::double_); });
    });
    benchmark::RegisterBenchmark(("BM_from_chars_double" + suffix).c_str(), [&texts](benchmark::State& state) {
      run_parse(state, texts, from_chars_double);
    });
    benchmark::RegisterBenchmark(("BM_strtod" + suffix).c_str(), [&texts](benchmark::State& state) {
      run_parse(state, texts, [](const std::string& text) { return std::strtod(text.c_str(), nullptr); });
    });
  }
}

}  // namespace
}  // namespace mapsheet::textio

int main(int argc, char** argv) {
  using namespace mapsheet::textio;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  values();  // made before timing starts
  // Must come before the run, which covers only the benchmarks registered by then.
  register_mixed_benchmarks();
  // Given value_count because one iteration goes through a whole vector; the time per value comes
  // from that division.
  mapsheet::bench::RatioReporter reporter(value_count);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("BM_number_text_double_append", "BM_to_chars_double_precision16", double_text_goal);
  reporter.print_ratio("BM_number_text_double_string", "BM_to_chars_double_precision16", double_text_goal);
  reporter.print_ratio("BM_number_text_double_write", "BM_to_chars_double_precision16", double_text_goal);
  for (const char* mix : integer_mix_names) {
    const std::string suffix = std::string("/") + mix;
    // Builds the names used at registration, such as "BM_number_text_integer_append/full_range",
    // and sets the three forms against the one std::to_chars run of the same mix.
    for (const char* form : {"append", "string", "write"})
      reporter.print_ratio(std::string("BM_number_text_integer_") + form + suffix, "BM_to_chars_int" + suffix,
                           integer_text_goal);
  }
  for (const char* mix : text_mix_names) {
    const std::string suffix = std::string("/") + mix;
    reporter.print_ratio("BM_parse_number_double" + suffix, "BM_from_chars_double" + suffix, parse_goal);
  }
  benchmark::Shutdown();
  return 0;
}
