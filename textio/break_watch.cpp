#include "textio/break_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace mapsheet::textio {
namespace {

std::atomic<bool> pending{false};
int pipe_fds[2] = {-1, -1};
std::once_flag pipe_once;

void make_pipe() {
  std::call_once(pipe_once, [] {
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) pipe_fds[0] = pipe_fds[1] = -1;
  });
}

// Async-signal-safe: an atomic store and one write to a pipe that nobody drains, so it stays
// readable for every poll() that follows.
void on_signal(int) {
  int saved = errno;
  pending.store(true);
  if (pipe_fds[1] >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], &byte, 1);
  }
  errno = saved;
}

}  // namespace

void install_break_signals() {
  make_pipe();
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read returns EINTR and looks at the break
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);  // a closed spooler pipe is a write error, not a kill
}

bool break_pending() { return pending.load(); }

int break_fd() {
  make_pipe();
  return pipe_fds[0];
}

void request_break() {
  make_pipe();
  on_signal(0);
}

void raise_break() { throw BreakRequested{}; }

void check_break() {
  if (break_pending()) raise_break();
}

}  // namespace mapsheet::textio
