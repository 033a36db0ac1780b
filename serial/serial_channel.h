#pragma once
// An open serial channel: the receive buffer with its flags and put-back character, the send
// queue emptied by a sending thread, the handshake waits with their time-outs, and the break watch
// in every wait. It runs the same over the host port and the simulated port.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "serial/clock.h"
#include "serial/event_signal.h"
#include "serial/receive_buffer.h"
#include "serial/serial_options.h"
#include "serial/serial_port.h"
#include "textio/device.h"

namespace mapsheet::serial {

// Characters the send queue holds before a sender waits for room.
inline constexpr std::size_t send_queue_size = 128;
// How often a wait for a handshake line looks at the lines again (the host reports no change).
inline constexpr int line_poll_interval_ms = 10;
// Closing gives up on characters that have not moved for the longest watched time-out, and at
// least for this long, so a device that never takes them cannot hold the program's end forever.
inline constexpr int close_stall_minimum_ms = 2000;

class SerialChannel final : public textio::DeviceLink {
 public:
  // Starts `port` with `settings` and waits for the watched handshake lines on `clock`. When one
  // stays down for its time-out the port is released and 24 "Device Timeout" is raised; the port's
  // own failures (68) pass through. A break during the wait ends the run.
  SerialChannel(std::unique_ptr<SerialPort> port, const SerialSettings& settings, Clock& clock);
  ~SerialChannel() override;
  SerialChannel(const SerialChannel&) = delete;
  SerialChannel& operator=(const SerialChannel&) = delete;

  // The next character: raises 69 once after an overflow, then 57 once after a line error; else
  // the put-back character or the oldest received one, waiting while none has arrived.
  char read_char() override;
  // The next read_char() returns `c` (after any pending failure).
  void put_back(char c) override;
  // Drops what has arrived and not been read (the put-back character included) and any pending
  // overflow or line error, as purging a port's input does: the next read_char() waits for what
  // arrives from now on. Never fails.
  void discard_input() noexcept;
  // Sends each byte through the send queue (CR followed by LF with the LF option); each one waits
  // for the watched lines and for room in the queue, raising 24 when a line stays down for its
  // time-out from the start of that byte. Raises 57 "Device I/O Error" once the port has lost a
  // character because its device is gone.
  void write(std::string_view bytes) override;
  // Waits until the queued characters have left (or stopped moving, or a break came), lowers DTR
  // and RTS and releases the port. Never throws; a second call does nothing.
  void close() noexcept override;
  // Every byte given to write (with the LF added after CR), and those not yet sent by the port.
  textio::DeviceCounts counts() override;

 private:
  struct LineCheck {
    bool all_up;
    int next_look_ms;  // when a line that is down should be looked at again
  };
  bool watched_lines_up(const ModemLines& lines) const;
  // The watched lines now, their time-outs counted from `start`; raises 24 for one that is over.
  LineCheck check_watched_lines(std::int64_t start);
  // Returns once every watched line is up (the open); raises 24 as above, or the break.
  void wait_for_watched_lines(std::int64_t start);
  void send_one(char c);
  void run_sender();
  int unsent_characters();

  SerialSettings settings_;
  Clock& clock_;
  ReceiveBuffer received_;
  std::unique_ptr<SerialPort> port_;
  std::optional<char> put_back_;

  // The send queue, shared with the sending thread under send_mutex_.
  std::mutex send_mutex_;
  std::condition_variable sender_wake_;
  std::array<char, send_queue_size> queue_{};
  std::size_t queue_start_ = 0;
  std::size_t queue_count_ = 0;
  bool in_flight_ = false;  // the sender has taken a character that the port has not yet
  bool stopping_ = false;
  std::atomic<bool> device_lost_{false};
  EventSignal send_progress_;  // raised whenever a character leaves the queue or the port takes it
  std::thread sender_;
  bool closed_ = false;
  std::uint64_t written_ = 0;  // bytes queued by write, on the writing thread only
};

}  // namespace mapsheet::serial
