#pragma once
// The printer ports LPT1 to LPT3 as line sinks on the host. MAPSHEET_LPT<n> names where port n's
// lines go: a device or file path (written in append mode; a file is created when missing, a path
// under /dev/ never is), or "|command" to pipe them to a spooler such as lp (the command runs under
// /bin/sh with its standard output discarded). Without the setting the lines go to the file
// LPT<n>.LOG in the current directory. Every item is passed to the sink as it is written.
//
// Host errors become the printer failures: no such device or path 68, out of space 27, a device
// or spooler that will not take data within printer_ready_timeout_ms 24, any other error 25.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

#include "textio/file_descriptor.h"

namespace mapsheet::textio {

inline constexpr int printer_width = 80;                 // printable characters per printer line
inline constexpr int printer_ready_timeout_ms = 30'000;  // a sink that takes nothing this long has timed out

// One printer port: its sink once opened, and the column of its current line.
struct PrinterPort {
  int number = 1;        // 1 to 3
  FileDescriptor sink;   // closed until the first line (or an open of LPTn:)
  pid_t spooler = -1;    // the piped command, when the sink is a pipe
  int column = 0;        // printable characters since the last line end
};

// Where port `number`'s lines go: the MAPSHEET_LPT<n> setting, or "LPT<n>.LOG" (digitize names it
// in its end-of-run summary).
std::string printer_destination(int number);
// Opens the port's sink if it is not open yet. Raises 68 (or 24/25) when it cannot be opened.
void open_printer(PrinterPort& port);
// Writes text at the port's column: CR LF after the 80th printable character of a line. With
// `fit`, text that does not fit the rest of a started line starts a new one first. Raises
// 24, 25, 27 or 68; a break while waiting for the device ends the run.
void printer_write(PrinterPort& port, std::string_view text, bool fit);
// Ends the line: CR LF. Raises as printer_write.
void printer_end_line(PrinterPort& port);
// Closes the sink and waits for a spooler to finish, at most the ready time-out (a spooler still
// running then is left to finish on its own). Never throws.
void close_printer(PrinterPort& port) noexcept;
// Replaces printer_ready_timeout_ms (tests, so that a stuck sink times out quickly).
void set_printer_ready_timeout(std::chrono::milliseconds timeout);

// The printer failure for a host errno when opening or writing.
int printer_open_failure(int error);
int printer_write_failure(int error);

}  // namespace mapsheet::textio
