// Text-file channels: writing record lines (buffered, as plot files are, and write-through, as
// digitize's record files are) and reading them back as fields, as plotmap reads point records.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "textio/channels.h"
#include "textio/failure.h"

namespace {

using namespace mapsheet::textio;

// Lines written or read per iteration, and the factor in the items count, so the rates shown are
// lines per second.
constexpr int record_lines = 1000;
constexpr std::string_view record_line = "12345 38 53 23.500N 104 56 12.250W";

// Runs the benchmarks inside a fresh temporary directory.
struct BenchDirectory {
  // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
  // Changing the working directory makes the bare file names below land in the new directory.
  BenchDirectory() {
    char pattern[] = "/tmp/mapsheet-bench-XXXXXX";
    path = ::mkdtemp(pattern);
    std::filesystem::current_path(path);
  }
  ~BenchDirectory() {
    // Leaves the directory before removing it, so the process does not stay in a deleted one. It
    // remains at the root afterwards, which the next BenchDirectory does not mind because its
    // pattern is absolute.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(path);
  }
  std::string path;
};

// Opens, fills and closes the file on channel 1, so a benchmark that times this call times the
// opening and closing too.
void write_record_file(bool write_through) {
  open_channel(1, "BENCH.SAF", OpenMode::write);
  set_write_through(1, write_through);
  for (int i = 0; i < record_lines; ++i) put_line(channel(1), {record_line});
  close_channel(1);
}

// Runs once with argument 0, buffered, and once with 1, write-through.
void BM_write_record_lines(benchmark::State& state) {
  BenchDirectory dir;
  for (auto _ : state) write_record_file(state.range(0) != 0);
  state.SetItemsProcessed(state.iterations() * record_lines);
}
BENCHMARK(BM_write_record_lines)->Arg(0)->Arg(1)->ArgName("write_through");

// Puts four items per line; for i = 5 they are "PA ", 5, "," and -5. The rate still counts lines,
// not items.
void BM_write_number_items(benchmark::State& state) {
  BenchDirectory dir;
  for (auto _ : state) {
    open_channel(1, "BENCH.PLT", OpenMode::write);
    for (int i = 0; i < record_lines; ++i) {
      put_item(channel(1), std::string_view("PA "));
      put_item(channel(1), static_cast<std::int16_t>(i));
      put_item(channel(1), std::string_view(","));
      put_item(channel(1), static_cast<std::int16_t>(-i), true);
    }
    close_channel(1);
  }
  state.SetItemsProcessed(state.iterations() * record_lines);
}
BENCHMARK(BM_write_number_items);

// The file is written once, outside the timed loop. Each iteration opens it anew to start at the
// first line and makes as many reads as lines were written.
void BM_read_text_fields(benchmark::State& state) {
  BenchDirectory dir;
  write_record_file(false);
  for (auto _ : state) {
    open_channel(1, "BENCH.SAF", OpenMode::read);
    for (int i = 0; i < record_lines; ++i) benchmark::DoNotOptimize(read_fields(1, {ValueKind::text}));
    close_channel(1);
  }
  state.SetItemsProcessed(state.iterations() * record_lines);
}
BENCHMARK(BM_read_text_fields);

// One call asks for both numbers of a line, so the number of reads again matches the number of
// lines written.
void BM_read_numeric_fields(benchmark::State& state) {
  BenchDirectory dir;
  open_channel(1, "BENCH.DEF", OpenMode::write);
  for (int i = 0; i < record_lines; ++i) put_line(channel(1), {38.8898611, -104.9367361});
  close_channel(1);
  for (auto _ : state) {
    open_channel(1, "BENCH.DEF", OpenMode::read);
    for (int i = 0; i < record_lines; ++i)
      benchmark::DoNotOptimize(read_fields(1, {ValueKind::double_, ValueKind::double_}));
    close_channel(1);
  }
  state.SetItemsProcessed(state.iterations() * record_lines);
}
BENCHMARK(BM_read_numeric_fields);

}  // namespace

BENCHMARK_MAIN();
