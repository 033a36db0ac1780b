/*
 * Holds a time under a mutex and moves it by assignment alone, so code that waits for deadlines
 * runs without real delay.
 */
#include "testing/fake_clock.h"

#include <poll.h>

#include "textio/system_calls.h"

namespace mapsheet::testing {
namespace {

// The zero timeout keeps poll() from blocking. A hang-up or error on the descriptor counts as
// readable too; a failed poll does not.
bool readable_now(int fd) {
  if (fd < 0) return false;
  pollfd entry{fd, POLLIN, 0};
  return textio::system_calls().poll(&entry, 1, 0) > 0;
}

}  // namespace

serial::ClockTime FakeClock::now() {
  std::lock_guard lock(mutex_);
  return now_;
}

void FakeClock::pause_until(serial::ClockTime deadline, int wake_fd) {
  const bool woken = readable_now(wake_fd);
  std::lock_guard lock(mutex_);
  if (record_ == WaitRecord::on) waits_.push_back(deadline);
  // A deadline already past must not turn the clock back.
  if (!woken && deadline > now_) now_ = deadline;
}

void FakeClock::advance(serial::ClockTime by) {
  std::lock_guard lock(mutex_);
  now_ += by;
}

void FakeClock::set(serial::ClockTime time) {
  std::lock_guard lock(mutex_);
  now_ = time;
}

std::vector<serial::ClockTime> FakeClock::waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
}

}  // namespace mapsheet::testing
