#pragma once
// For tests: the clock of the serial time-outs and the speaker's tones (serial/clock.h), moved only
// by the test or by waiting on it.

#include <mutex>
#include <vector>

#include "serial/clock.h"

namespace mapsheet::testing {

// Whether a fake clock keeps the deadline of every pause (a long run of pauses would only grow).
enum class WaitRecord { off, on };

// A pause returns at once, with the clock moved on to its deadline unless its wake descriptor is
// already readable. Safe to use from any thread.
class FakeClock final : public serial::Clock {
 public:
  explicit FakeClock(WaitRecord record = WaitRecord::off) : record_(record) {}
  serial::ClockTime now() override;
  void pause_until(serial::ClockTime deadline, int wake_fd) override;
  // Moves the clock on by `by`, or to `time`.
  void advance(serial::ClockTime by);
  void set(serial::ClockTime time);
  // The deadlines of the pauses so far, in order (with WaitRecord::on; empty otherwise).
  std::vector<serial::ClockTime> waits() const;

 private:
  const WaitRecord record_;
  mutable std::mutex mutex_;
  serial::ClockTime now_{0};
  std::vector<serial::ClockTime> waits_;
};

}  // namespace mapsheet::testing
