#include "textio/program.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "textio/break_watch.h"
#include "textio/channels.h"
#include "textio/console.h"
#include "textio/failure.h"
#include "textio/screen.h"
#include "textio/terminal.h"
#include "textio/user_facts.h"

namespace mapsheet::textio {
namespace {

constexpr int normal_status = 0;
constexpr int failure_status = 1;
constexpr int break_status = 130;  // as a shell reports a run ended by Ctrl-C
// A script whose answers ran out is told apart from an operator's Ctrl-C.
constexpr int input_ended_status = 3;
constexpr int unknown_failure = 0;  // reported as "Unprintable error"
constexpr std::string_view break_message = "*Break*";
constexpr std::string_view input_ended_message = "*End of input*";
constexpr std::string_view help_option = "--help";
constexpr std::string_view version_option = "--version";
constexpr std::string_view no_operands = "[--help | --version]";

void start_fresh_line() {
  if (screen_column() != 0) screen_new_line();
}

// "Division by zero in register_map": the message, then the step that failed when it is known,
// then the failure's note on a line of its own when it has one.
void report_failure(const UntrappedFailure& failure) {
  start_fresh_line();
  std::string report(failure_message(failure.code));
  if (!failure.where.empty()) report.append(" in ").append(failure.where);
  screen_write(report);
  screen_new_line();
  // A note of several lines (a problem and what to do about it) keeps each on a line of its own.
  for (std::size_t start = 0; start < failure.note.size();) {
    const std::size_t end = std::min(failure.note.find('\n', start), failure.note.size());
    screen_write(std::string_view(failure.note).substr(start, end - start));
    screen_new_line();
    start = end + 1;
  }
  screen_new_line();
}

void report_run_end(std::string_view message) {
  start_fresh_line();
  screen_write(message);
  screen_new_line();
}

}  // namespace

std::string usage_line(const CommandLine& line) {
  std::string usage = "usage: ";
  usage.append(line.name).append(" ").append(line.operands.empty() ? no_operands : line.operands);
  return usage;
}

std::optional<int> answer_help_or_version(int argc, const char* const* argv, const CommandLine& line) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == help_option) {
      std::cout << usage_line(line) << '\n' << line.help;
      if (line.operands.empty()) std::cout << exit_status_line();
      std::cout << std::flush;
      return normal_status;
    }
    if (argument == version_option) {
      std::cout << line.name << ' ' << line.version << std::endl;
      return normal_status;
    }
  }
  return std::nullopt;
}

int report_usage_error(const CommandLine& line, std::string_view why) {
  if (!why.empty()) std::cerr << line.name << ": " << why << '\n';
  std::cerr << usage_line(line) << std::endl;
  return usage_status;
}

std::optional<int> answer_command_line(int argc, const char* const* argv, const CommandLine& line) {
  // Nothing but --help and --version is read, so an argument beside them is refused as well, rather
  // than answered as if it were not there.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument != help_option && argument != version_option) return report_usage_error(line, {});
  }
  return answer_help_or_version(argc, argv, line);
}

int run_program(const std::function<void()>& run) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);  // anything written through stdio is not held back either
  install_break_signals();
  reset_failure_state();
  terminal_start();
  if (screen_is_terminal()) clear_screen();
  int status = normal_status;
  try {
    try {
      run();
      screen_new_line();
      close_all_channels_reporting();
    } catch (const std::bad_alloc&) {
      throw UntrappedFailure{failure_codes::out_of_memory, {}};
    } catch (const TrappedFailure& escaped) {  // a trap's failure that left its resume point
      throw UntrappedFailure{escaped.code, {}};
    } catch (const std::exception&) {  // a fault of the program itself: still close every file
      throw UntrappedFailure{unknown_failure, {}};
    }
  } catch (const UntrappedFailure& failure) {
    report_failure(failure);
    status = failure_status;
  } catch (const BreakRequested&) {
    report_run_end(break_message);
    status = break_status;
  } catch (const InputEnded&) {
    report_run_end(input_ended_message);
    status = input_ended_status;
  }
  close_all_channels();
  terminal_restore();
  return status;
}

}  // namespace mapsheet::textio
