#include "textio/failure.h"

#include <array>
#include <utility>

namespace mapsheet::textio {
namespace {

struct TrapState {
  bool armed = false;
  int trap = 0;
  bool handling = false;
  int code = 0;
};

// Run-wide, like the trap of the original design: the programs are single-threaded on this side.
TrapState trap_state;
std::string_view current_step;

constexpr std::array<std::pair<int, std::string_view>, 23> messages{{
    {failure_codes::illegal_function_call, "Illegal function call"},
    {failure_codes::overflow, "Overflow"},
    {failure_codes::out_of_memory, "Out of memory"},
    {failure_codes::division_by_zero, "Division by zero"},
    {failure_codes::out_of_string_space, "Out of string space"},
    {failure_codes::no_resume, "No RESUME"},
    {failure_codes::device_timeout, "Device Timeout"},
    {failure_codes::device_fault, "Device Fault"},
    {failure_codes::out_of_paper, "Out of Paper"},
    {failure_codes::bad_file_number, "Bad file number"},
    {failure_codes::file_not_found, "File not found"},
    {failure_codes::bad_file_mode, "Bad file mode"},
    {failure_codes::file_already_open, "File already open"},
    {failure_codes::device_io_error, "Device I/O Error"},
    {failure_codes::disk_full, "Disk full"},
    {failure_codes::input_past_end, "Input past end"},
    {failure_codes::bad_file_name, "Bad file name"},
    {failure_codes::too_many_files, "Too many files"},
    {failure_codes::device_unavailable, "Device Unavailable"},
    {failure_codes::communication_buffer_overflow, "Communication buffer overflow"},
    {failure_codes::disk_write_protect, "Disk Write Protect"},
    {failure_codes::disk_not_ready, "Disk not Ready"},
    {failure_codes::disk_media_error, "Disk Media Error"},
}};

// "mapsheet::geodesy::GridPoint mapsheet::geodesy::to_grid(const ...)" -> "to_grid".
std::string function_name_of(const std::source_location& location) {
  std::string_view name = location.function_name();
  if (auto paren = name.find('('); paren != std::string_view::npos) name = name.substr(0, paren);
  if (auto space = name.rfind(' '); space != std::string_view::npos) name = name.substr(space + 1);
  if (auto scope = name.rfind("::"); scope != std::string_view::npos) name = name.substr(scope + 2);
  return std::string(name);
}

}  // namespace

std::string_view failure_message(int code) {
  for (const auto& [known, message] : messages)
    if (known == code) return message;
  return "Unprintable error";
}

void raise_failure(int code, std::source_location location) {
  if (trap_state.armed && !trap_state.handling) {
    trap_state.handling = true;
    trap_state.code = code;
    throw TrappedFailure{code, trap_state.trap};
  }
  throw UntrappedFailure{code, current_step.empty() ? function_name_of(location) : std::string(current_step)};
}

void arm_trap(int trap) {
  trap_state.armed = true;
  trap_state.trap = trap;
}

void disarm_trap() {
  trap_state.armed = false;
  if (trap_state.handling) {
    int code = trap_state.code;
    trap_state.handling = false;
    throw UntrappedFailure{code, current_step.empty() ? std::string("disarm_trap") : std::string(current_step)};
  }
}

int failure_code() { return trap_state.handling ? trap_state.code : 0; }

void resume_at() {
  trap_state.handling = false;
  trap_state.code = 0;
}

void raise_failure_with_note(int code, std::string note, std::source_location location) {
  try {
    raise_failure(code, location);
  } catch (UntrappedFailure& failure) {
    failure.note = std::move(note);
    throw;
  }
}

void finish_without_resume() { raise_failure(failure_codes::no_resume); }

bool trap_armed() { return trap_state.armed; }
bool handling_failure() { return trap_state.handling; }

FailureStep::FailureStep(std::string_view name) : previous_(current_step) { current_step = name; }
FailureStep::~FailureStep() { current_step = previous_; }

void reset_failure_state() {
  trap_state = TrapState{};
  current_step = {};
}

}  // namespace mapsheet::textio
