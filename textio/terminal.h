#pragma once
// The keyboard side of the host console: whether it is a terminal (then the line editor runs in raw
// mode) or plain lines (a pipe or a file: each line is one typed entry), and reading its bytes while
// watching for a break.

#include <optional>
#include <string>

#include "textio/key_decoder.h"

namespace mapsheet::textio {

// True when standard input and standard output are both terminals: the line editor runs. Otherwise
// entries are read as plain lines and echoed to standard output.
bool console_is_terminal();
// True when standard output is a terminal (clearing the screen sends the terminal's sequence).
bool screen_is_terminal();

// Remembers the terminal's settings at program start, so that every end restores them; the reader
// of standard input starts empty.
void terminal_start();
// Puts back the settings remembered by terminal_start. Never throws; harmless when none were.
void terminal_restore() noexcept;

// Raw keyboard mode (no echo, no line buffering, Ctrl-C read as a key, output line ends kept) for
// as long as the object lives; the settings before it are put back on every way out, a break
// included. Does nothing when standard input is not a terminal.
class RawMode {
 public:
  RawMode();
  ~RawMode();
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  bool active_ = false;
};

// The next byte of standard input, waiting at most timeout_ms (-1: without limit). A break
// recorded meanwhile (signal) throws BreakRequested. End of file or a hang-up gives `end`.
ByteRead read_input_byte(int timeout_ms);

// After a CR read as Enter from plain input: takes the LF of a CR LF pair when it follows within
// escape_sequence_wait_ms, so that it never reads as an empty entry or a second Enter.
void take_line_feed_of_enter();

// The next line of standard input without its LF (and a CR before it); a last line without LF
// counts. None at the end of input. A break recorded meanwhile throws BreakRequested.
std::optional<std::string> read_input_line();

}  // namespace mapsheet::textio
