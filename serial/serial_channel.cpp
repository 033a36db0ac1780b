#include "serial/serial_channel.h"

#include <algorithm>
#include <chrono>

#include "serial/quiet_thread.h"
#include "textio/break_watch.h"
#include "textio/failure.h"
#include "textio/system_calls.h"

namespace mapsheet::serial {
namespace {

struct WatchedLine {
  int timeout_ms;
  bool up;
};

std::array<WatchedLine, 3> watched(const SerialSettings& settings, const ModemLines& lines) {
  return {{{settings.cts_timeout_ms, lines.cts}, {settings.dsr_timeout_ms, lines.dsr}, {settings.cd_timeout_ms, lines.cd}}};
}

int longest_timeout(const SerialSettings& settings) {
  return std::max({settings.cts_timeout_ms, settings.dsr_timeout_ms, settings.cd_timeout_ms});
}

}  // namespace

SerialChannel::SerialChannel(std::unique_ptr<SerialPort> port, const SerialSettings& settings, Clock& clock)
    : settings_(settings), clock_(clock), port_(std::move(port)) {
  port_->start(settings_, received_);
  try {
    wait_for_watched_lines(clock_.now_ms());
  } catch (...) {
    port_->stop();
    throw;
  }
  sender_ = start_quiet_thread([this] { run_sender(); });
}

SerialChannel::~SerialChannel() { close(); }

bool SerialChannel::watched_lines_up(const ModemLines& lines) const {
  for (const WatchedLine& line : watched(settings_, lines))
    if (line.timeout_ms > 0 && !line.up) return false;
  return true;
}

// Each watched line has its own time-out, all measured from `start`.
SerialChannel::LineCheck SerialChannel::check_watched_lines(std::int64_t start) {
  const std::int64_t waited = clock_.now_ms() - start;
  LineCheck check{true, line_poll_interval_ms};
  for (const WatchedLine& line : watched(settings_, port_->modem_lines())) {
    if (line.timeout_ms == 0 || line.up) continue;
    check.all_up = false;
    if (waited >= line.timeout_ms) textio::raise_failure(textio::failure_codes::device_timeout);
    check.next_look_ms = static_cast<int>(std::min<std::int64_t>(check.next_look_ms, line.timeout_ms - waited));
  }
  return check;
}

void SerialChannel::wait_for_watched_lines(std::int64_t start) {
  for (;;) {
    textio::check_break();
    LineCheck check = check_watched_lines(start);
    if (check.all_up) return;
    clock_.pause(check.next_look_ms, textio::break_fd());
  }
}

char SerialChannel::read_char() {
  if (received_.take_overflow()) textio::raise_failure(textio::failure_codes::communication_buffer_overflow);
  if (received_.take_line_error()) textio::raise_failure(textio::failure_codes::device_io_error);
  if (put_back_) {
    char c = *put_back_;
    put_back_.reset();
    return c;
  }
  for (;;) {
    if (std::optional<char> c = received_.take()) return *c;
    wait_for_event(received_.arrived(), -1);
  }
}

void SerialChannel::put_back(char c) { put_back_ = c; }

void SerialChannel::discard_input() noexcept {
  put_back_.reset();
  while (received_.take()) {
  }
  received_.take_overflow();
  received_.take_line_error();
}

void SerialChannel::write(std::string_view bytes) {
  for (char c : bytes) {
    send_one(c);
    if (c == '\r' && settings_.lf_after_cr) send_one('\n');
  }
}

void SerialChannel::send_one(char c) {
  // Characters sent into a device that is gone would be reported as sent; say so instead.
  if (device_lost_.load()) textio::raise_failure(textio::failure_codes::device_io_error);
  // The watched lines are looked at again while the queue is full: it drains only while they are
  // up, so one that drops now keeps its time-out from the start of this character instead of
  // holding the program here for good.
  const std::int64_t start = clock_.now_ms();
  for (;;) {
    textio::check_break();
    LineCheck check = check_watched_lines(start);
    if (!check.all_up) {
      clock_.pause(check.next_look_ms, textio::break_fd());
      continue;
    }
    {
      std::lock_guard lock(send_mutex_);
      if (queue_count_ < send_queue_size) {
        queue_[(queue_start_ + queue_count_) % send_queue_size] = c;
        ++queue_count_;
        ++written_;
        break;
      }
    }
    wait_for_event(send_progress_, line_poll_interval_ms);
  }
  sender_wake_.notify_one();
}

// The port's side of the send queue: one character at a time while every watched line is up.
void SerialChannel::run_sender() {
  std::unique_lock lock(send_mutex_);
  for (;;) {
    sender_wake_.wait(lock, [this] { return stopping_ || queue_count_ > 0; });
    if (stopping_) return;
    lock.unlock();
    bool lines_up = watched_lines_up(port_->modem_lines());
    lock.lock();
    if (!lines_up) {
      // No notice comes when a line rises: look again shortly.
      sender_wake_.wait_for(lock, std::chrono::milliseconds(line_poll_interval_ms), [this] { return stopping_; });
      continue;
    }
    char c = queue_[queue_start_];
    queue_start_ = (queue_start_ + 1) % send_queue_size;
    --queue_count_;
    in_flight_ = true;
    lock.unlock();
    send_progress_.raise();
    if (!port_->transmit(c)) device_lost_.store(true);
    lock.lock();
    in_flight_ = false;
    send_progress_.raise();
  }
}

textio::DeviceCounts SerialChannel::counts() {
  return {written_, static_cast<std::uint64_t>(std::max(unsent_characters(), 0))};
}

int SerialChannel::unsent_characters() {
  std::size_t queued;
  {
    std::lock_guard lock(send_mutex_);
    queued = queue_count_ + (in_flight_ ? 1 : 0);
  }
  return static_cast<int>(queued) + port_->unsent_count();
}

void SerialChannel::close() noexcept {
  if (closed_) return;
  closed_ = true;

  // Wait for the queue and the port to empty while characters keep leaving. This wait is on the
  // host's clock: it guards the program's end, not a handshake time-out.
  const int stall_limit_ms = std::max(close_stall_minimum_ms, longest_timeout(settings_));
  int unsent = unsent_characters();
  std::int64_t last_progress = steady_clock().now_ms();
  while (unsent > 0 && !textio::break_pending() && steady_clock().now_ms() - last_progress < stall_limit_ms) {
    pollfd entries[2] = {{textio::break_fd(), POLLIN, 0}, {send_progress_.fd(), POLLIN, 0}};
    if (textio::system_calls().poll(entries, 2, line_poll_interval_ms) > 0 && (entries[1].revents & POLLIN)) send_progress_.clear();
    int now_unsent = unsent_characters();
    if (now_unsent < unsent) last_progress = steady_clock().now_ms();
    unsent = now_unsent;
  }

  {
    std::lock_guard lock(send_mutex_);
    stopping_ = true;
  }
  sender_wake_.notify_one();
  port_->interrupt_transmit();
  if (sender_.joinable()) sender_.join();
  port_->stop();
}

}  // namespace mapsheet::serial
