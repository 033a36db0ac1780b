#pragma once
// The frame of each program's main: the command line (--help, --version), host set-up, the run,
// and every way a run ends.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mapsheet::textio {

inline constexpr int usage_status = 2;  // a command line the program does not take

// What a program says about itself on its command line.
struct CommandLine {
  std::string_view name;      // "digitize"
  std::string_view version;   // "1.0.0 (git 49272f8)"
  std::string_view operands;  // the usage line after the name: "[--baud N] SCRIPT"; empty: none
  std::string_view help;      // what --help shows after the usage line, one or more lines
};

// "usage: tablet_sim [--baud N] SCRIPT", or "usage: digitize [--help | --version]" for a program
// that takes no operands.
std::string usage_line(const CommandLine& line);

// --help anywhere among the arguments shows the usage line and the help on standard output;
// --version shows "name version". Either gives the status 0 to end with; otherwise nothing, and
// the program goes on with its arguments.
std::optional<int> answer_help_or_version(int argc, const char* const* argv, const CommandLine& line);

// "tablet_sim: why" and the usage line on standard error; returns usage_status.
int report_usage_error(const CommandLine& line, std::string_view why);

// Sets up the host (terminal, break signals, screen cleared), runs `run`, and ends the program:
// normally (one line end on the screen, every channel closed, status 0; a file that cannot be
// completed then is reported as an untrapped failure, status 1); after an untrapped failure
// (its message and place, every channel closed with its end mark, status 1); after a break
// ("*Break*", channels closed, status 130); at the end of plain input while an answer or a key is
// awaited ("*End of input*", channels closed, status 3). Returns the exit status.
int run_program(const std::function<void()>& run);

// The command line of a program that takes no arguments but --help and --version: answers those
// (status 0) or refuses anything else with the one-line usage on standard error (usage_status);
// nothing when there are no arguments and the run goes on.
std::optional<int> answer_command_line(int argc, const char* const* argv, const CommandLine& line);

}  // namespace mapsheet::textio
