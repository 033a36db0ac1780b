#pragma once
// The one clock of the programs' timing: handshake time-outs of the serial channels and the pacing
// of the speaker's tones. The host's steady clock, or a fake clock (testing/fake_clock.h) that
// tests move, so that a 65535 ms time-out or a half-second tone costs no real time.

#include <chrono>
#include <cstdint>

namespace mapsheet::serial {

// Time since an arbitrary fixed start.
using ClockTime = std::chrono::nanoseconds;

struct Clock {
  virtual ~Clock() = default;
  // The current time; never goes back.
  virtual ClockTime now() = 0;
  // Waits until `deadline`, or less once descriptor `wake_fd` is readable (-1: none) or a signal
  // arrives; the caller looks at the time again. Never throws.
  virtual void pause_until(ClockTime deadline, int wake_fd) = 0;

  // The current time in whole milliseconds.
  std::int64_t now_ms() { return std::chrono::duration_cast<std::chrono::milliseconds>(now()).count(); }
  // Waits `ms` milliseconds, as pause_until does.
  void pause(int ms, int wake_fd) {
    if (ms > 0) pause_until(now() + std::chrono::milliseconds(ms), wake_fd);
  }
};

// The host's monotonic clock; its pauses sleep in poll(), using no CPU.
struct SteadyClock final : Clock {
  ClockTime now() override;
  void pause_until(ClockTime deadline, int wake_fd) override;
};

// The clock of the running programs.
Clock& steady_clock();

}  // namespace mapsheet::serial
