#pragma once
// The receive buffer of a serial channel: the port's receiving side appends, the program takes.
// One producer and one consumer, without locks; the flags record an overflow and a line error
// until the program takes them.

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

#include "serial/event_signal.h"

namespace mapsheet::serial {

// Characters a serial channel holds before it drops what arrives.
inline constexpr std::size_t receive_buffer_size = 2048;

class ReceiveBuffer {
 public:
  // Receiving side: adds one character, setting the line-error flag first when it came with an
  // error; when the buffer is full the character is dropped and the overflow flag is set.
  void append(char c, bool line_error = false);
  // Receiving side: sets the line-error flag for an error without a character (an overrun).
  void mark_line_error() { line_error_.store(true, std::memory_order_release); }
  // Receiving side: wakes the program after one or more appends.
  void notify() const { arrived_.raise(); }

  // Program side: the oldest character, or nothing when the buffer is empty.
  std::optional<char> take();
  // Program side: whether the flag was set, clearing it.
  bool take_overflow() { return overflow_.exchange(false, std::memory_order_acq_rel); }
  bool take_line_error() { return line_error_.exchange(false, std::memory_order_acq_rel); }
  // Readable after notify(), for the program's poll().
  const EventSignal& arrived() const { return arrived_; }

 private:
  std::array<char, receive_buffer_size> slots_{};
  // Counts of characters ever written and ever read; their difference is the fill.
  std::atomic<std::size_t> written_{0};
  std::atomic<std::size_t> read_{0};
  std::atomic<bool> overflow_{false};
  std::atomic<bool> line_error_{false};
  EventSignal arrived_;
};

}  // namespace mapsheet::serial
