/*
 * Passes characters from one appending thread to one taking thread through a ring indexed by two
 * growing counts, each advanced by one side alone.
 */
#include "serial/receive_buffer.h"

namespace mapsheet::serial {

void ReceiveBuffer::append(char c, bool line_error) {
  if (line_error) line_error_.store(true, std::memory_order_release);
  std::size_t written = written_.load(std::memory_order_relaxed);
  if (written - read_.load(std::memory_order_acquire) == receive_buffer_size) {
    overflow_.store(true, std::memory_order_release);
    return;
  }
  slots_[written % receive_buffer_size] = c;
  // Stored after the slot is filled, so a reader that sees the new count also sees the character.
  written_.store(written + 1, std::memory_order_release);
}

std::optional<char> ReceiveBuffer::take() {
  std::size_t read = read_.load(std::memory_order_relaxed);
  if (read == written_.load(std::memory_order_acquire)) return std::nullopt;
  char c = slots_[read % receive_buffer_size];
  read_.store(read + 1, std::memory_order_release);
  return c;
}

}  // namespace mapsheet::serial
