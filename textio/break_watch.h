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
// Throws BreakRequested if a break is pending; for loops that do not block.
void check_break();

}  // namespace mapsheet::textio
