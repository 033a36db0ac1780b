#pragma once
// The clock that handshake time-outs are measured on: the host's steady clock, or a fake clock that
// tests advance so that a 65535 ms time-out costs no real time.

#include <atomic>
#include <cstdint>

namespace mapsheet::serial {

struct Clock {
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; never goes back.
  virtual std::int64_t now_ms() = 0;
  // Waits `ms` milliseconds, or less once descriptor `wake_fd` is readable. Never throws.
  virtual void pause(int ms, int wake_fd) = 0;
};

// The host's monotonic clock; pause() sleeps in poll(), using no CPU.
struct SteadyClock final : Clock {
  std::int64_t now_ms() override;
  void pause(int ms, int wake_fd) override;
};

// The clock of the running programs.
Clock& steady_clock();

// A clock that moves only when told: pause() returns at once, moved on by `ms` unless `wake_fd`
// is already readable. Safe to read from any thread.
struct FakeClock final : Clock {
  std::int64_t now_ms() override { return now.load(); }
  void pause(int ms, int wake_fd) override;
  // Moves the clock on by `ms`.
  void advance(std::int64_t ms) { now.fetch_add(ms); }

  std::atomic<std::int64_t> now{0};
};

}  // namespace mapsheet::serial
