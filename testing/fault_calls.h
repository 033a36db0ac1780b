#pragma once
// For tests: a fault injected into one call of the system-call table (textio/system_calls.h), such
// as the third write to a record file failing with ENOSPC, or the first fsync with EIO. Since every
// descriptor call of the programs goes through that table, a test can fail each call of a whole run
// in turn: count the calls an action makes (count_calls), then run it once per call with that call
// failing (ScopedFault with nth = 1, 2, ...).

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>

#include "textio/system_calls.h"

namespace mapsheet::testing {

// The calls a fault can strike: the members of textio::SystemCalls.
enum class Call {
  open, read, write, pread, lseek, ftruncate, fsync, close, fstat, stat, ioctl, fcntl, poll, pipe2, eventfd,
  isatty, tcgetattr, tcsetattr, tcflush, flock, rename, unlink,
};

// Whether a fault strikes its nth matching call only (a passing glitch) or every one from the nth
// on (a disk that stays full, a device that stays gone).
enum class Strikes { once, from_then_on };

struct Fault {
  Call call = Call::write;
  // Which of the matching calls fails: 1 the first. 0 never strikes (the calls are only counted).
  int nth = 1;
  Strikes strikes = Strikes::once;
  // The errno of the failing call; it returns -1 without reaching the operating system (a close
  // still releases the descriptor, as a failing close does on Linux).
  int error = EIO;
  // For a write: instead of failing, the call passes on at most this many bytes (a short write).
  std::size_t short_write_bytes = 0;
  // When not empty, only calls on a path containing this text, or on a descriptor opened (while the
  // fault lives) from such a path, match. Calls without a path or descriptor (poll, pipe2, eventfd)
  // then never match.
  std::string path_part;
};

struct FaultState;

// Injects `fault` into the calls in use for the lifetime of the object (nesting with other
// replacements as textio::ScopedSystemCalls does). The calls may come from any thread, but not from
// a signal handler while a path_part is given.
class ScopedFault {
 public:
  explicit ScopedFault(Fault fault);
  ~ScopedFault();
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;

  // How many matching calls were made so far (the failing one included).
  int matching_calls() const;
  // True once the fault has struck.
  bool struck() const;

 private:
  std::shared_ptr<FaultState> state_;
  std::unique_ptr<textio::ScopedSystemCalls> calls_;
};

// How many calls of `call` (on paths containing path_part, when given) `action` makes.
template <typename Action>
int count_calls(Call call, Action action, std::string path_part = {}) {
  ScopedFault counting(Fault{.call = call, .nth = 0, .path_part = std::move(path_part)});
  action();
  return counting.matching_calls();
}

}  // namespace mapsheet::testing
