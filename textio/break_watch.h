#pragma once
// The operator's break (Ctrl-C, Ctrl-Break) and the signals that end a run as a break does
// (SIGINT, SIGTERM, SIGHUP). The signal handler only records the break; every wait of the layers
// watches for it and then ends the run through raise_break().

namespace mapsheet::textio {

// Thrown to end the run with "*Break*"; main closes every channel and exits non-zero.
struct BreakRequested {};
// Thrown when plain input (a pipe or a file) ends while an answer or a key is awaited: the run ends
// as a break does, with its own report and status, so a script can tell its answers ran out.
struct InputEnded {};

// Installs the signal handlers (program start).
void install_break_signals();
// True once a break has been recorded.
bool break_pending();
// A descriptor that becomes readable once a break is recorded: for poll() in blocking waits.
int break_fd();
// Records a break (Ctrl-C read from the keyboard in raw mode, or a test).
void request_break();
// Throws BreakRequested.
[[noreturn]] void raise_break();
// Throws BreakRequested if a break is pending and no BreakHold lives; for loops that do not block.
void check_break();

// Holds breaks off for its lifetime: check_break does not end the run while one lives, so that a
// step that must not be cut in two (a feature's outline and its point record) runs to its end. A
// break recorded meanwhile stays pending, and the first check after the hold ends the run. Holds
// nest; the text layer's thread only.
class BreakHold {
 public:
  BreakHold();
  ~BreakHold();
  BreakHold(const BreakHold&) = delete;
  BreakHold& operator=(const BreakHold&) = delete;
};

}  // namespace mapsheet::textio
