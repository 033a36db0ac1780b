#pragma once
// The serial line of a tablet: opened for reading with the speed, parity, bits and stop bits it
// sends with, in raw mode.

#include <optional>
#include <string>

namespace mapsheet::bridge {

struct LineSettings {
  long speed = 9600;
  char parity = 'N';  // N, E or O
  int data_bits = 8;  // 7 or 8
  int stop_bits = 1;  // 1 or 2
};

// The time one character takes on the line (start bit, data, parity, stop bits), in seconds.
double character_seconds(const LineSettings& settings);

// True when `speed` is one termios can set.
bool is_line_speed(long speed);

// Opens `path` for reading (non-blocking) with `settings`. -1 after setting `why` to a message
// naming the device and what to do (the dialout group on permission denied).
int open_serial_line(const std::string& path, const LineSettings& settings, std::string& why);

}  // namespace mapsheet::bridge
