// CPU time a serial channel uses while it waits: five seconds for a received character on a real
// pseudo-terminal (receiving thread included), and five seconds for a handshake line to rise.
// The figure that matters is the cpu_ms counter (goal: under 10 ms for the receive wait), printed
// after the run with its verdict.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "bench/ratio_report.h"
#include "serial/clock.h"
#include "serial/serial_channel.h"
#include "serial/serial_devices.h"
#include "serial/serial_port_sim.h"

namespace {

constexpr int wait_ms = 5000;
constexpr double receive_wait_goal_ms = 10;    // CPU time of a five-second wait for a character

// The CPU time of each wait, for the verdicts after the run (negative: it did not run).
double receive_wait_cpu_ms = -1;
double handshake_wait_cpu_ms = -1;

double process_cpu_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void receive_wait_on_a_pty(benchmark::State& state) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  ::setenv("MAPSHEET_COM2", ::ptsname(master), 1);
  auto link = mapsheet::serial::open_serial_device("COM2", "1200,N,8,1", 1);
  double cpu_ms = 0;
  for (auto _ : state) {
    std::thread instrument([master] {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
      [[maybe_unused]] ssize_t n = ::write(master, "X", 1);
    });
    double before = process_cpu_ms();
    benchmark::DoNotOptimize(link->read_char());
    cpu_ms += process_cpu_ms() - before;
    instrument.join();
  }
  state.counters["cpu_ms"] = cpu_ms / static_cast<double>(state.iterations());
  receive_wait_cpu_ms = cpu_ms / static_cast<double>(state.iterations());
  link->close();
  ::close(master);
}

void handshake_wait(benchmark::State& state) {
  using namespace mapsheet::serial;
  double cpu_ms = 0;
  for (auto _ : state) {
    auto line = std::make_shared<SimulatedLine>(steady_clock());
    SerialChannel channel(make_simulated_port(line), parse_serial_options("9600,N,8,1,RS,CS65535,DS,CD"), steady_clock());
    line->set_lines({false, true, true});
    line->set_lines_at(steady_clock().now_ms() + wait_ms, {true, true, true});
    double before = process_cpu_ms();
    channel.write("A");
    cpu_ms += process_cpu_ms() - before;
  }
  state.counters["cpu_ms"] = cpu_ms / static_cast<double>(state.iterations());
  handshake_wait_cpu_ms = cpu_ms / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(receive_wait_on_a_pty)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(handshake_wait)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (receive_wait_cpu_ms >= 0)
    mapsheet::bench::print_verdict("CPU time of a 5 s receive wait", receive_wait_cpu_ms, receive_wait_goal_ms, " ms");
  if (handshake_wait_cpu_ms >= 0)
    std::printf("%-58s %8.2f ms (no goal set for it)\n", "CPU time of a 5 s handshake wait",
                handshake_wait_cpu_ms);
  benchmark::Shutdown();
  return 0;
}
