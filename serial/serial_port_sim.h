#pragma once
// A simulated serial port for tests: the test drives the handshake lines (at once or at set times
// on the channel's clock), injects received characters and line errors, holds the port busy, and
// reads back what was sent, when, and how DTR and RTS stood.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "serial/clock.h"
#include "serial/serial_port.h"

namespace mapsheet::serial {

// The far end of a simulated port, kept by the test while the channel owns the port.
class SimulatedLine {
 public:
  explicit SimulatedLine(Clock& clock) : clock_(clock) {}

  // Sets the handshake lines from now on.
  void set_lines(ModemLines lines);
  // Sets the handshake lines from time `at_ms` of the clock on.
  void set_lines_at(std::int64_t at_ms, ModemLines lines);
  // Characters arriving at the port; before the port starts they wait there (and the start
  // discards them). With `line_error` each carries a line error.
  void receive(std::string_view chars, bool line_error = false);
  // While held, the port takes no character: the sending thread waits inside transmit().
  void hold(bool held);

  // Waits (real time, up to `limit_ms`) until the sending thread is held inside transmit().
  bool wait_held_transmit(int limit_ms = 5000);

  // What the port has sent so far, and the clock time at which each character went.
  std::string sent();
  std::vector<std::int64_t> sent_times();
  // Waits (real time, up to `limit_ms`) until at least `count` characters were sent; returns
  // whether they were.
  bool wait_sent(std::size_t count, int limit_ms = 5000);
  // How many times the handshake lines were looked at; lets a test know the sender has looked.
  int line_reads();
  bool wait_line_reads(int count, int limit_ms = 5000);

  // How the channel has driven the port so far.
  struct Control {
    bool started = false;
    bool stopped = false;
    bool dtr = false;
    bool rts = false;
    SerialSettings settings;
    int discarded = 0;  // characters thrown away at the start
  };
  // A snapshot of the control state.
  Control control();

 private:
  friend class SimulatedPort;
  ModemLines lines_now();

  Clock& clock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::int64_t, ModemLines>> line_changes_;  // time, lines from then on
  ModemLines lines_;
  std::string waiting_;  // received before the start
  ReceiveBuffer* buffer_ = nullptr;
  bool held_ = false;
  bool transmit_held_ = false;
  bool interrupted_ = false;
  std::string sent_;
  std::vector<std::int64_t> sent_times_;
  int line_reads_ = 0;
  Control control_;
};

// A port driven through `line`.
std::unique_ptr<SerialPort> make_simulated_port(std::shared_ptr<SimulatedLine> line);

}  // namespace mapsheet::serial
