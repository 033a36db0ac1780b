#pragma once
// The pseudo-terminal a simulated device (tablet_sim, plotter_sim) offers a program as its serial
// port: opened, linked where asked, its path shown, and the signals that end the simulator's run.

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

}  // namespace mapsheet::tools
