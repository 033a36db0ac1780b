#pragma once
// Threads of the serial layer that never take the break signals, so that SIGINT, SIGTERM and
// SIGHUP always reach the program's own thread and cut its blocking calls short.

#include <signal.h>

#include <thread>
#include <utility>

namespace mapsheet::serial {

// Starts `body` on a new thread with SIGINT, SIGTERM and SIGHUP blocked (the new thread inherits
// the mask, so no signal can slip in before it is set). Throws std::system_error as std::thread does.
template <typename Body>
std::thread start_quiet_thread(Body&& body) {
  sigset_t quiet, previous;
  sigemptyset(&quiet);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&quiet, sig);
  pthread_sigmask(SIG_BLOCK, &quiet, &previous);
  std::thread thread;
  try {
    thread = std::thread(std::forward<Body>(body));
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

}  // namespace mapsheet::serial
