#pragma once
// For tests: a whole program run in a child process with one fault injected into its system calls
// (testing/fault_calls.h), so that a test can walk every call of a run in turn.

#include <functional>
#include <string>
#include <string_view>

#include "testing/fault_calls.h"
#include "testing/pty_driver.h"

namespace mapsheet::testing {

struct FaultedRun {
  int status = 0;      // the exit status of the run (as ConsoleSession::wait_exit gives it)
  std::string screen;  // its standard output
  int calls = 0;       // how many calls the fault matched (with nth = 0: the calls of the run)
};

// Runs `body` (a program's run, returning its exit status) in a child process with standard input
// and output on pipes, `input` on its standard input, and `fault` injected for the whole run. When
// given, `meanwhile` is called with the child's session once the input is sent, while it runs
// (to signal it at some moment, for one).
FaultedRun run_with_fault(const Fault& fault, const std::function<int()>& body, std::string_view input,
                          const std::function<void(ConsoleSession&)>& meanwhile = {});

}  // namespace mapsheet::testing
