/*
 * Runs a test body in a forked child with a fault in force and carries the count of matched calls
 * back as a tagged last line of the child's output, because the parent cannot see the child's
 * memory. The parent strips that line again.
 */
#include "testing/fault_run.h"

#include <cstdio>
#include <cstdlib>


namespace mapsheet::testing {
namespace {

constexpr std::string_view calls_tag = "\nFAULT CALLS=";  // the child's last line, after the run's output
constexpr int run_limit_ms = 60'000;

}  // namespace

FaultedRun run_with_fault(const Fault& fault, const std::function<int()>& body, std::string_view input,
                          const std::function<void(ConsoleSession&)>& meanwhile) {
  ConsoleSession session(
      [&]() -> int {
        ScopedFault injected(fault);
        const int status = body();
        std::printf("%.*s%d\n", static_cast<int>(calls_tag.size()), calls_tag.data(), injected.matching_calls());
        return status;
      },
      ConsoleKind::pipes);
  session.send(input);
  session.close_input();
  if (meanwhile) meanwhile(session);
  FaultedRun run;
  run.status = session.wait_exit(run_limit_ms);
  run.screen = session.screen();
  // The last tag counts, so the same text printed earlier by the body stays in the screen. A child
  // that dies before printing it leaves calls at 0.
  const auto at = run.screen.rfind(calls_tag);
  if (at != std::string::npos) {
    run.calls = std::atoi(run.screen.c_str() + at + calls_tag.size());
    run.screen.erase(at);
  }
  return run;
}

}  // namespace mapsheet::testing
