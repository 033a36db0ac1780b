#include "serial/event_signal.h"

#include <sys/eventfd.h>

#include <cstdint>

#include "textio/break_watch.h"
#include "textio/failure.h"
#include "textio/system_calls.h"

namespace mapsheet::serial {

EventSignal::EventSignal() : fd_(textio::system_calls().eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  // Only the opening of a serial channel makes these: without them the port cannot be used.
  if (!fd_.is_open()) textio::raise_failure(textio::failure_codes::device_unavailable);
}

void EventSignal::raise() const {
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = textio::system_calls().write(fd(), &one, sizeof one);
}

void EventSignal::clear() const {
  std::uint64_t count;
  [[maybe_unused]] ssize_t n = textio::system_calls().read(fd(), &count, sizeof count);
}

bool wait_for_event(const EventSignal& event, int timeout_ms) {
  pollfd entries[2] = {{textio::break_fd(), POLLIN, 0}, {event.fd(), POLLIN, 0}};
  int ready = textio::system_calls().poll(entries, 2, timeout_ms);
  textio::check_break();
  if (ready <= 0) return false;  // time-out, or a signal that was not a break
  bool came = (entries[1].revents & POLLIN) != 0;
  if (came) event.clear();
  return came;
}

}  // namespace mapsheet::serial
