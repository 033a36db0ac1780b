#pragma once
// Numbered failures, their messages, and the run-wide failure trap.
//
// A failure is raised with raise_failure(). Whether it is trapped is decided at that moment: a
// failure is trapped only when a trap is armed and no failure is being handled. A trapped failure
// throws TrappedFailure, caught only at the resume point of the trap that was armed; everything
// else throws UntrappedFailure, which reaches main and ends the program with its report.
//
// Usage at a resume point:
//   for (;;) {
//     try { arm_trap(my_trap); risky(); disarm_trap(); break; }
//     catch (const TrappedFailure& f) { if (f.trap != my_trap) throw; handle(failure_code()); resume_at(); }
//   }

#include <source_location>
#include <string>
#include <string_view>

namespace mapsheet::textio {

// The failure codes the system raises, named once.
namespace failure_codes {
inline constexpr int illegal_function_call = 5;
inline constexpr int overflow = 6;
inline constexpr int out_of_memory = 7;
inline constexpr int division_by_zero = 11;
inline constexpr int out_of_string_space = 14;
inline constexpr int no_resume = 19;
inline constexpr int device_timeout = 24;
inline constexpr int device_fault = 25;
inline constexpr int out_of_paper = 27;
inline constexpr int bad_file_number = 52;
inline constexpr int file_not_found = 53;
inline constexpr int bad_file_mode = 54;
inline constexpr int file_already_open = 55;
inline constexpr int device_io_error = 57;
inline constexpr int disk_full = 61;
inline constexpr int input_past_end = 62;
inline constexpr int bad_file_name = 64;
inline constexpr int too_many_files = 67;
inline constexpr int device_unavailable = 68;
inline constexpr int communication_buffer_overflow = 69;
inline constexpr int disk_write_protect = 70;
inline constexpr int disk_not_ready = 71;
inline constexpr int disk_media_error = 72;
}  // namespace failure_codes

// The fixed message of a failure code; "Unprintable error" for a code without one.
std::string_view failure_message(int code);

// Thrown when a failure occurs while trap `trap` is armed and no failure is being handled.
struct TrappedFailure {
  int code;
  int trap;
};

// Thrown for a failure that no trap takes; main reports it and ends the program.
struct UntrappedFailure {
  int code;
  std::string where;  // the failing step, for the report
  std::string note{};  // lines after the report (separated by line ends) that tell the user what went wrong; empty for none
};

// Raises failure `code`: throws TrappedFailure or UntrappedFailure as described above.
[[noreturn]] void raise_failure(int code, std::source_location location = std::source_location::current());

// Raises failure `code` as raise_failure does; when it is untrapped, its report is followed by the
// lines of `note` (what went wrong, in the user's terms).
[[noreturn]] void raise_failure_with_note(int code, std::string note,
                                          std::source_location location = std::source_location::current());

// Arms trap `trap` (a caller-chosen number), replacing any trap armed before.
void arm_trap(int trap);
// Disarms the trap. While a failure is being handled, that failure is reported as untrapped instead.
void disarm_trap();
// The code of the failure being handled (0 when none is).
int failure_code();
// Ends the handling of a failure; the trap stays armed. The caller continues at its resume point.
void resume_at();
// A handler that finishes without resuming: raises 19 "No RESUME" while the failure is still being
// handled, so it is reported as untrapped.
[[noreturn]] void finish_without_resume();

bool trap_armed();
bool handling_failure();

// Names the step that is running, for the untrapped failure report ("Overflow in ENTER MAP SCALE").
// Steps nest; the innermost one names the place of a failure.
class FailureStep {
 public:
  explicit FailureStep(std::string_view name);
  ~FailureStep();
  FailureStep(const FailureStep&) = delete;
  FailureStep& operator=(const FailureStep&) = delete;

 private:
  std::string_view previous_;
};

// Clears the trap state (program start and tests).
void reset_failure_state();

}  // namespace mapsheet::textio
