#include "serial/clock.h"

#include "textio/system_calls.h"

namespace mapsheet::serial {

ClockTime SteadyClock::now() {
  return std::chrono::duration_cast<ClockTime>(std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyClock::pause_until(ClockTime deadline, int wake_fd) {
  const ClockTime left = deadline - now();
  if (left <= ClockTime::zero()) return;
  // Rounded up, so that a pause never ends a little early and its caller loops on a zero time-out.
  const auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  pollfd entry{wake_fd, POLLIN, 0};
  textio::system_calls().poll(&entry, wake_fd >= 0 ? 1 : 0, static_cast<int>(left_ms));
}

Clock& steady_clock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace mapsheet::serial
