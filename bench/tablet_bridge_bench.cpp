// How fast the bridge decodes a tablet's stream, against the fastest the tablets send: a serial
// tablet in stream mode (report lines, a key held now and then) and a USB tablet's evdev frames
// replayed from an evemu recording (the recording read, then its events decoded). Each figure is
// reports a second taken in, printed after the run as a multiple of the device's highest rate.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/evdev_decoder.h"
#include "bridge/evemu_recording.h"
#include "bridge/serial_decoder.h"

namespace {

using namespace mapsheet::bridge;

constexpr int stream_reports = 10'000;
// The highest report rates the tablets' manuals give: serial tablets 125 reports a second (GTCO's
// run mode; the line's speed allows no more than 256 lines of 15 characters at 38400 baud); USB
// tablets a frame per millisecond (full-speed USB's shortest polling interval).
constexpr double serial_device_rate = 125;
constexpr double usb_device_rate = 1000;

std::map<std::string, double> reports_per_second;

// A stream-mode capture in the summa layout: the cursor moving, key 1 held for ten reports in every
// hundred.
std::string serial_stream() {
  std::string bytes;
  char line[32];
  for (int i = 0; i < stream_reports; ++i) {
    std::snprintf(line, sizeof line, "%05d,%05d,%c\r\n", 1000 + i % 9000, 2000 + i % 7000, i % 100 < 10 ? '1' : '0');
    bytes += line;
  }
  return bytes;
}

void BM_serial_stream(benchmark::State& state) {
  const std::string bytes = serial_stream();
  const SerialLayout layout = *layout_named("summa");
  std::vector<Press> presses;
  std::vector<std::string> problems;
  for (auto _ : state) {
    SerialDecoder decoder(layout, 0.1);
    presses.clear();
    // One report line at a time, each at its time in a 125-a-second stream.
    std::size_t at = 0;
    for (int i = 0; i < stream_reports; ++i) {
      const std::size_t end = bytes.find('\n', at) + 1;
      decoder.take(std::string_view(bytes).substr(at, end - at), i / serial_device_rate, presses, problems);
      at = end;
    }
    benchmark::DoNotOptimize(presses.data());
  }
  if (presses.size() != stream_reports / 100) state.SkipWithError("wrong number of presses");
  state.SetItemsProcessed(state.iterations() * stream_reports);
}
BENCHMARK(BM_serial_stream);

// An evemu recording of a 16-button cursor at 1000 frames a second: X, Y and a timestamp each
// frame, key 1 down and up every hundred frames.
std::string evemu_stream() {
  std::ostringstream out;
  out << "# EVEMU 1.3\nN: bench cursor\nI: 0003 078c 1002 0100\nP: 00 00 00 00 00 00 00 00\n"
         "B: 00 1b 00 00 00 00 00 00 00\n";
  for (int line = 0; line < 12; ++line) out << (line == 4 ? "B: 01 ff ff 00 00 00 00 00 00\n" : "B: 01 00 00 00 00 00 00 00 00\n");
  out << "B: 03 03 00 00 00 00 00 00 00\nB: 04 20 00 00 00 00 00 00 00\nA: 00 0 121920 0 0 100\nA: 01 0 91440 0 0 100\n";
  char line[64];
  for (int i = 0; i < stream_reports; ++i) {
    const double t = i / usb_device_rate;
    std::snprintf(line, sizeof line, "E: %.6f 0003 0000 %d\n", t, 2540 + i % 100000);
    out << line;
    std::snprintf(line, sizeof line, "E: %.6f 0003 0001 %d\n", t, 5080 + i % 80000);
    out << line;
    std::snprintf(line, sizeof line, "E: %.6f 0004 0005 %d\n", t, i);
    out << line;
    if (i % 100 == 0 || i % 100 == 5) {
      std::snprintf(line, sizeof line, "E: %.6f 0001 0101 %d\n", t, i % 100 == 0 ? 1 : 0);
      out << line;
    }
    std::snprintf(line, sizeof line, "E: %.6f 0000 0000 0\n", t);
    out << line;
  }
  return out.str();
}

void BM_evemu_replay(benchmark::State& state) {
  const std::string text = evemu_stream();
  std::vector<Press> presses;
  std::vector<std::string> problems;
  for (auto _ : state) {
    std::istringstream in(text);
    std::string why;
    const std::optional<EvemuRecording> recording = read_evemu_recording(in, why);
    if (!recording) {
      state.SkipWithError(why.c_str());
      return;
    }
    const std::optional<TabletAxes> axes = tablet_axes(recording->device.get(), std::nullopt, why);
    EvdevDecoder decoder(*axes, default_button_table(), 0, 0);
    presses.clear();
    for (const RecordedEvent& recorded : recording->events) decoder.take(recorded.event, presses, problems);
    benchmark::DoNotOptimize(presses.data());
  }
  if (presses.size() != stream_reports / 100) state.SkipWithError("wrong number of presses");
  state.SetItemsProcessed(state.iterations() * stream_reports);
}
BENCHMARK(BM_evemu_replay);

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        reports_per_second[run.benchmark_name()] =
            static_cast<double>(run.iterations) * stream_reports / run.real_accumulated_time;
    ConsoleReporter::ReportRuns(runs);
  }
};

void print_rate(const char* name, const char* what, double device_rate) {
  const auto found = reports_per_second.find(name);
  if (found == reports_per_second.end()) return;
  std::printf("%-44s %12.0f reports/s, the device's highest %6.0f/s: %8.0f times (goal >= 1: %s)\n", what,
              found->second, device_rate, found->second / device_rate, found->second >= device_rate ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_rate("BM_serial_stream", "serial stream (summa), decoded", serial_device_rate);
  print_rate("BM_evemu_replay", "evdev replay (evemu text read and decoded)", usb_device_rate);
  benchmark::Shutdown();
  return 0;
}
