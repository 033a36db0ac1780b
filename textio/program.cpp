#include "textio/program.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "textio/break_watch.h"
#include "textio/channels.h"
#include "textio/console.h"
#include "textio/failure.h"
#include "textio/screen.h"
#include "textio/terminal.h"

namespace mapsheet::textio {
namespace {

constexpr int normal_status = 0;
constexpr int failure_status = 1;
constexpr int break_status = 130;  // as a shell reports a run ended by Ctrl-C
constexpr int unknown_failure = 0;  // reported as "Unprintable error"
constexpr std::string_view break_message = "*Break*";

void start_fresh_line() {
  if (screen_column() != 0) screen_new_line();
}

// "Division by zero in register_map": the message, then the step that failed when it is known.
void report_failure(int code, std::string_view where) {
  start_fresh_line();
  std::string report(failure_message(code));
  if (!where.empty()) report.append(" in ").append(where);
  screen_write(report);
  screen_new_line();
  screen_new_line();
}

void report_break() {
  start_fresh_line();
  screen_write(break_message);
  screen_new_line();
}

}  // namespace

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
    report_failure(failure.code, failure.where);
    status = failure_status;
  } catch (const BreakRequested&) {
    report_break();
    status = break_status;
  }
  close_all_channels();
  terminal_restore();
  return status;
}

}  // namespace mapsheet::textio
