#include "textio/break_watch.h"

#include <fcntl.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "textio/file_descriptor.h"
#include "textio/system_calls.h"

namespace mapsheet::textio {
namespace {

std::atomic<bool> pending{false};
int holds = 0;  // BreakHold objects alive

// The pipe a recorded break makes readable; both ends stay open for the whole run.
struct BreakPipe {
  FileDescriptor read_end;
  FileDescriptor write_end;
};
BreakPipe break_pipe;
std::once_flag pipe_once;

void make_pipe() {
  std::call_once(pipe_once, [] {
    int ends[2];
    if (system_calls().pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    break_pipe.read_end = FileDescriptor(ends[0]);
    break_pipe.write_end = FileDescriptor(ends[1]);
  });
}

// Async-signal-safe: an atomic store and one write to a pipe that nobody drains, so it stays
// readable for every poll() that follows.
void on_signal(int) {
  int saved = errno;
  pending.store(true);
  if (break_pipe.write_end.is_open()) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = system_calls().write(break_pipe.write_end.get(), &byte, 1);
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
  return break_pipe.read_end.get();
}

void request_break() {
  make_pipe();
  on_signal(0);
}

void raise_break() { throw BreakRequested{}; }

void check_break() {
  if (holds == 0 && break_pending()) raise_break();
}

BreakHold::BreakHold() { ++holds; }

BreakHold::~BreakHold() { --holds; }

}  // namespace mapsheet::textio
