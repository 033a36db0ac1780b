/*
 * Two ends of an in-memory serial port work on one shared SimulatedLine under its mutex: the port
 * the channel drives and the handle the test keeps. start() publishes the receive buffer,
 * receive() then appends straight to it, and stop() withdraws it. One condition variable carries
 * changes of the hold, the interruption, the sent text and the count of line reads, so it wakes
 * both a held transmit() and the tests' timed waits.
 */
#include "serial/serial_port_sim.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace mapsheet::serial {

class SimulatedPort final : public SerialPort {
 public:
  explicit SimulatedPort(std::shared_ptr<SimulatedLine> line) : line_(std::move(line)) {}
  ~SimulatedPort() override { stop(); }

  void start(const SerialSettings& settings, ReceiveBuffer& buffer) override {
    std::lock_guard lock(line_->mutex_);
    line_->control_.started = true;
    line_->control_.settings = settings;
    line_->control_.dtr = true;
    line_->control_.rts = !settings.rts_low;
    // Early characters are counted and dropped: after receive("AB") on an unstarted port,
    // discarded is 2 and nothing reaches the buffer.
    line_->control_.discarded = static_cast<int>(line_->waiting_.size());
    line_->waiting_.clear();
    line_->buffer_ = &buffer;
  }

  ModemLines modem_lines() override {
    std::lock_guard lock(line_->mutex_);
    // Counting and reading happen under one lock, so a test released by wait_line_reads() can
    // change the lines without affecting the read it waited for.
    ++line_->line_reads_;
    line_->changed_.notify_all();
    return line_->lines_now();
  }

  bool transmit(char c) override {
    std::unique_lock lock(line_->mutex_);
    // Set before the wait, which releases the mutex, so that wait_held_transmit() can see it and
    // hold() or interrupt_transmit() can get in.
    line_->transmit_held_ = line_->held_;
    line_->changed_.notify_all();
    line_->changed_.wait(lock, [this] { return !line_->held_ || line_->interrupted_; });
    line_->transmit_held_ = false;
    // An interrupted character is dropped, with no entry in sent_ or sent_times_. The flag stays
    // set, so later characters go the same way.
    if (line_->interrupted_) return true;
    line_->sent_ += c;
    line_->sent_times_.push_back(line_->clock_.now_ms());
    line_->changed_.notify_all();
    return true;
  }

  int unsent_count() override { return 0; }

  void interrupt_transmit() override {
    std::lock_guard lock(line_->mutex_);
    line_->interrupted_ = true;
    line_->changed_.notify_all();
  }

  void stop() noexcept override {
    std::lock_guard lock(line_->mutex_);
    // Makes a second stop, such as the destructor's, harmless, and leaves the control state of a
    // port that never started untouched.
    if (!line_->control_.started || line_->control_.stopped) return;
    line_->control_.stopped = true;
    line_->control_.dtr = false;
    line_->control_.rts = false;
    line_->buffer_ = nullptr;
  }

 private:
  std::shared_ptr<SimulatedLine> line_;
};

void SimulatedLine::set_lines(ModemLines lines) {
  std::lock_guard lock(mutex_);
  // Scheduled changes must go, or one already due would override the new lines in lines_now().
  line_changes_.clear();
  lines_ = lines;
}

void SimulatedLine::set_lines_at(std::int64_t at_ms, ModemLines lines) {
  std::lock_guard lock(mutex_);
  line_changes_.emplace_back(at_ms, lines);
}

// The caller must hold mutex_; it is not taken here.
ModemLines SimulatedLine::lines_now() {
  std::int64_t now = clock_.now_ms();
  ModemLines lines = lines_;
  std::int64_t latest = std::numeric_limits<std::int64_t>::min();
  // The latest change already due wins, whatever the order of adding; on equal times the one added
  // last wins. With changes at 100 and 300 and the clock at 200, the one at 100 applies.
  for (const auto& [at, change] : line_changes_)
    if (at <= now && at >= latest) {
      latest = at;
      lines = change;
    }
  return lines;
}

void SimulatedLine::receive(std::string_view chars, bool line_error) {
  std::lock_guard lock(mutex_);
  if (!buffer_) {
    waiting_ += chars;
    return;
  }
  for (char c : chars) buffer_->append(c, line_error);
  buffer_->notify();
}

void SimulatedLine::hold(bool held) {
  std::lock_guard lock(mutex_);
  held_ = held;
  changed_.notify_all();
}

std::string SimulatedLine::sent() {
  std::lock_guard lock(mutex_);
  return sent_;
}

std::vector<std::int64_t> SimulatedLine::sent_times() {
  std::lock_guard lock(mutex_);
  return sent_times_;
}

bool SimulatedLine::wait_sent(std::size_t count, int limit_ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return sent_.size() >= count; });
}

bool SimulatedLine::wait_held_transmit(int limit_ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return transmit_held_; });
}

int SimulatedLine::line_reads() {
  std::lock_guard lock(mutex_);
  return line_reads_;
}

bool SimulatedLine::wait_line_reads(int count, int limit_ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return line_reads_ >= count; });
}

SimulatedLine::Control SimulatedLine::control() {
  std::lock_guard lock(mutex_);
  return control_;
}

std::unique_ptr<SerialPort> make_simulated_port(std::shared_ptr<SimulatedLine> line) {
  return std::make_unique<SimulatedPort>(std::move(line));
}

}  // namespace mapsheet::serial
