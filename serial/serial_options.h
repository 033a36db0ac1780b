#pragma once
// The option string after "COM1:" or "COM2:": speed, parity, data bits, stop bits, then the
// handshake and line options, read into the settings a serial channel is opened with.

#include <string_view>

namespace mapsheet::serial {

enum class Parity { none, even, odd, mark, space };

// Settings of one serial channel, fixed when it is opened. A time-out of 0 means the line is not
// watched.
struct SerialSettings {
  int speed = 300;  // bits per second
  Parity parity = Parity::even;
  int data_bits = 7;  // 4 to 8; 4 goes out as 5-bit words
  int stop_bits = 1;
  bool rts_low = false;  // RS: RTS left low
  int cts_timeout_ms = 1000;
  int dsr_timeout_ms = 1000;
  int cd_timeout_ms = 0;
  bool lf_after_cr = false;           // LF: a line feed follows every CR sent
  bool report_parity_errors = false;  // PE
};

// The longest handshake time-out an option can give (ms).
inline constexpr int max_line_timeout_ms = 65535;

// Reads an option string (the text after the colon). Blanks are ignored and letters may be in
// either case; empty or missing leading fields keep their defaults; the options are applied in the
// order written. Raises 64 "Bad file name" for anything else.
SerialSettings parse_serial_options(std::string_view options);

}  // namespace mapsheet::serial
