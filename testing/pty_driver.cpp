/*
 * Forks a child whose standard streams are a pseudo-terminal or pipes, and lets the parent type at
 * it, gather its output and collect its status. Both constructors wrap their work in a closure for
 * start(), which wires up the descriptors in the child and records the parent's ends. Output
 * enters output_ only through read_some(), which wait_for() and wait_exit() call in loops. status_
 * stays negative until the child is reaped, which is how the destructor and send_signal() avoid
 * signalling a pid that is no longer theirs.
 */
#include "testing/pty_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testing/pty_pair.h"

namespace mapsheet::testing {
namespace {

constexpr unsigned short terminal_rows = 24;
constexpr unsigned short terminal_columns = 80;
constexpr int thrown_status = 99;
constexpr int not_started_status = 127;
constexpr int signal_status_base = 128;
constexpr int exit_poll_ms = 20;
constexpr int drain_wait_ms = 2000;

[[noreturn]] void abort_with(const char* what) {
  std::fprintf(stderr, "pty_driver: %s: %s\n", what, std::strerror(errno));
  std::abort();
}

using Clock = std::chrono::steady_clock;

// Stops at 0 once the deadline has passed, since a negative timeout would make poll() wait for
// ever.
int ms_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the child has gone: what it did not read does not matter
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

ConsoleSession::ConsoleSession(const std::function<int()>& body, ConsoleKind kind) {
  start(
      [&body] {
        int status = thrown_status;
        try {
          status = body();
        } catch (...) {
        }
        // _exit() skips the exit handlers and static destructors inherited from the test program,
        // and with them the stdio flush, so buffered output must be written out here.
        std::fflush(nullptr);
        ::_exit(status);
      },
      kind);
}

ConsoleSession::ConsoleSession(const ProgramLaunch& launch, ConsoleKind kind) {
  start(
      [&launch] {
        if (!launch.working_directory.empty() && ::chdir(launch.working_directory.c_str()) != 0)
          ::_exit(not_started_status);
        for (const std::string& setting : launch.environment) {
          std::string copy = setting;
          // Splits at the first '=', so "A=b=c" sets A to "b=c"; a setting without one is skipped.
          auto equals = copy.find('=');
          if (equals == std::string::npos) continue;
          ::setenv(copy.substr(0, equals).c_str(), copy.substr(equals + 1).c_str(), 1);
        }
        std::vector<char*> argv;
        for (const std::string& arg : launch.argv) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (!argv.empty() && argv[0]) ::execv(argv[0], argv.data());
        ::_exit(not_started_status);
      },
      kind);
}

void ConsoleSession::start(const std::function<void()>& child_body, ConsoleKind kind) {
  terminal_ = kind == ConsoleKind::terminal;
  std::fflush(nullptr);  // nothing buffered in the test is written twice by the child
  if (terminal_) {
    const PtyMaster pty = open_pty_master();
    const int master = pty.fd;
    const std::string& slave_name = pty.slave_path;
    pid_t pid = ::fork();
    if (pid < 0) abort_with("fork");
    if (pid == 0) {
      ::close(master);
      ::setsid();
      // The setsid() before this matters: only a session leader with no controlling terminal can
      // take the slave as its own.
      int slave = ::open(slave_name.c_str(), O_RDWR);
      if (slave < 0) ::_exit(not_started_status);
      ::ioctl(slave, TIOCSCTTY, 0);
      winsize size{terminal_rows, terminal_columns, 0, 0};
      ::ioctl(slave, TIOCSWINSZ, &size);
      for (int fd = 0; fd <= 2; ++fd) ::dup2(slave, fd);
      // A slave that was itself opened as 0, 1 or 2 is now a standard stream and must stay open.
      if (slave > 2) ::close(slave);
      child_body();
      ::_exit(0);
    }
    child_ = pid;
    input_fd_ = output_fd_ = master;
    return;
  }
  int keyboard[2];
  int screen[2];
  // dup2() copies do not inherit close-on-exec, so the child's streams survive execv() while these
  // original descriptors close there.
  if (::pipe2(keyboard, O_CLOEXEC) != 0 || ::pipe2(screen, O_CLOEXEC) != 0) abort_with("pipe");
  pid_t pid = ::fork();
  if (pid < 0) abort_with("fork");
  if (pid == 0) {
    ::close(keyboard[1]);  // else the keyboard pipe never reaches its end
    ::close(screen[0]);
    ::setsid();
    ::dup2(keyboard[0], 0);
    ::dup2(screen[1], 1);
    ::dup2(screen[1], 2);
    child_body();
    ::_exit(0);
  }
  ::close(keyboard[0]);
  ::close(screen[1]);
  child_ = pid;
  input_fd_ = keyboard[1];
  output_fd_ = screen[0];
}

ConsoleSession::~ConsoleSession() {
  if (child_ > 0 && status_ < 0) {
    ::kill(child_, SIGKILL);
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // On a terminal both fields hold the one master descriptor, which may be closed only once.
  if (input_fd_ >= 0 && input_fd_ != output_fd_) ::close(input_fd_);
  if (output_fd_ >= 0) ::close(output_fd_);
}

void ConsoleSession::send(std::string_view keys) {
  if (input_fd_ >= 0) write_all(input_fd_, keys);
}

void ConsoleSession::close_input() {
  if (input_fd_ < 0) return;
  if (terminal_) {
    // A pseudo-terminal has no half-close: the child sees a hang-up and its later output is lost.
    ::close(input_fd_);
    input_fd_ = output_fd_ = -1;
    output_ended_ = true;
    return;
  }
  ::close(input_fd_);
  input_fd_ = -1;
}

void ConsoleSession::send_signal(int signal_number) {
  if (child_ > 0 && status_ < 0) ::kill(child_, signal_number);
}

// True means the caller may try again, not that bytes came: a timeout or an interrupted call
// returns true as well.
bool ConsoleSession::read_some(int timeout_ms) {
  if (output_ended_ || output_fd_ < 0) return false;
  pollfd ready{output_fd_, POLLIN, 0};
  int n = ::poll(&ready, 1, timeout_ms);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return n == 0;
  char chunk[4096];
  ssize_t got = ::read(output_fd_, chunk, sizeof chunk);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (got <= 0) {  // end of the pipe, or EIO once every slave descriptor is closed
    output_ended_ = true;
    return false;
  }
  output_.append(chunk, static_cast<std::size_t>(got));
  return true;
}

bool ConsoleSession::wait_for(std::string_view text, int timeout_ms) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::size_t found = output_.find(text, matched_up_to_);
    if (found != std::string::npos) {
      // The next search starts behind this match. With "A? B? " and the text "? ", the first call
      // matches at 1 and stores 3, the second matches at 4.
      matched_up_to_ = found + text.size();
      return true;
    }
    int left = ms_left(deadline);
    // Giving up when read_some() returns false loses nothing, as it has added no bytes since the
    // search above.
    if (left == 0 || !read_some(left)) return false;
  }
}

int ConsoleSession::wait_exit(int timeout_ms) {
  if (status_ >= 0) return status_;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(child_, &status, WNOHANG);
    if (done == child_) {
      // A child ended by SIGTERM (15) gives 143.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : signal_status_base + WTERMSIG(status);
      break;
    }
    if (ms_left(deadline) == 0) {
      ::kill(child_, SIGKILL);
      while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
      }
      // Records the child as reaped. This call returns -1, but a later one returns the stored 137.
      status_ = signal_status_base + SIGKILL;
      return -1;
    }
    // Reading while waiting keeps a child from blocking on a full pipe and so never ending. After
    // the output has ended read_some() returns at once, and the empty poll() sleeps 20 ms to keep
    // the loop from spinning.
    if (!read_some(exit_poll_ms)) ::poll(nullptr, 0, exit_poll_ms);
  }
  // The child's last output may still be unread when it is reaped. The time limit covers a
  // descendant that keeps the descriptor open.
  Clock::time_point drain_deadline = Clock::now() + std::chrono::milliseconds(drain_wait_ms);
  while (ms_left(drain_deadline) > 0 && read_some(ms_left(drain_deadline))) {
  }
  return status_;
}

std::string ConsoleSession::screen() const {
  std::string text;
  text.reserve(output_.size());
  for (std::size_t i = 0; i < output_.size(); ++i) {
    if (output_[i] == '\r') {
      std::size_t j = i;
      while (j < output_.size() && output_[j] == '\r') ++j;
      if (j < output_.size() && output_[j] == '\n') {
        // For "x\r\r\n" the run starts at i = 1 and j stops at 3; i becomes 2 and the loop's
        // increment lands on the LF. A CR run with no LF behind it is kept.
        i = j - 1;
        continue;
      }
    }
    text += output_[i];
  }
  return text;
}

}  // namespace mapsheet::testing
