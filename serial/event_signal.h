#pragma once
// A wake-up that one thread raises and another waits for with poll(), beside the break descriptor.

#include "textio/file_descriptor.h"

namespace mapsheet::serial {

// An eventfd: raise() makes fd() readable until clear(). Neither copied nor moved (threads hold
// its address); closes with its descriptor.
class EventSignal {
 public:
  // Raises 68 "Device Unavailable" when the host cannot make an eventfd (no descriptor left).
  EventSignal();
  EventSignal(const EventSignal&) = delete;
  EventSignal& operator=(const EventSignal&) = delete;

  // Makes fd() readable. Async-safe and never fails.
  void raise() const;
  // Makes fd() unreadable until the next raise().
  void clear() const;
  int fd() const { return fd_.get(); }

 private:
  textio::FileDescriptor fd_;
};

// Waits until `event` is readable or a break is recorded, then clears `event`; -1 ms waits without
// limit. Returns whether the event came; raises the break (textio::raise_break) when one is pending.
bool wait_for_event(const EventSignal& event, int timeout_ms);

}  // namespace mapsheet::serial
