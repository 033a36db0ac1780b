#pragma once
// The pseudo-terminal a simulated device (tablet_sim, plotter_sim) offers a program as its serial
// port: opened, linked where asked, its path shown, and the signals that end the simulator's run.

#include <signal.h>

#include <optional>
#include <string>
#include <string_view>

namespace mapsheet::tools {

// Lets `handler` take SIGINT, SIGTERM and SIGHUP, on which a simulator ends its run cleanly.
void catch_end_signals(void (*handler)(int));

// A new pseudo-terminal: its master side (the device) and the path of its terminal side (the port).
struct SimulatedTerminal {
  int master = -1;
  std::string path;
};
// Opens one; no value after a message naming `program` on standard error.
std::optional<SimulatedTerminal> open_simulated_terminal(std::string_view program);

// Makes `link` (unless empty) a symbolic link to the terminal, then writes the terminal's path as
// the first line of standard output, where tests and scripts read it. False after a message.
bool announce_terminal(std::string_view program, const std::string& path, const std::string& link);

// Puts the master side into packet mode, in which wait_for_port_set_up sees the program discard
// its waiting input. False after a message naming `program`.
bool watch_port_set_up(std::string_view program, int master);

// Waits until the program on the terminal side has opened and set up the port: it discarded the
// characters waiting in it (seen in packet mode), or it switched to raw mode a while ago. Reports
// sent earlier would be lost in that discard. False once `stop` is set (an end signal).
bool wait_for_port_set_up(int master, const volatile sig_atomic_t& stop);

// Writes `bytes` to the port, paced as a device at `baud` bits per second would send them (10 bits
// a character; 0: as fast as the port takes them), until all are written or `stop` is set. False
// when a write fails (errno tells why).
bool write_to_port(int master, std::string_view bytes, long baud, const volatile sig_atomic_t& stop);

// Stays until the program closes the terminal side (the master then reports a hang-up), or until
// `stop` is set; whatever the program writes to the port is read and dropped.
void wait_for_close(int master, const volatile sig_atomic_t& stop);

}  // namespace mapsheet::tools
