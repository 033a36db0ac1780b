#include "serial/clock.h"


#include <chrono>

#include "textio/system_calls.h"

namespace mapsheet::serial {
namespace {

bool readable_now(int fd) {
  if (fd < 0) return false;
  pollfd entry{fd, POLLIN, 0};
  return textio::system_calls().poll(&entry, 1, 0) > 0;
}

}  // namespace

std::int64_t SteadyClock::now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SteadyClock::pause(int ms, int wake_fd) {
  if (ms <= 0) return;
  pollfd entry{wake_fd, POLLIN, 0};
  // A signal cuts the sleep short (EINTR); the caller's loop looks at the break and the time again.
  textio::system_calls().poll(&entry, wake_fd >= 0 ? 1 : 0, ms);
}

Clock& steady_clock() {
  static SteadyClock clock;
  return clock;
}

void FakeClock::pause(int ms, int wake_fd) {
  if (ms > 0 && !readable_now(wake_fd)) advance(ms);
}

}  // namespace mapsheet::serial
