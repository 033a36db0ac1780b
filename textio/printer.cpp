#include "textio/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "textio/break_watch.h"
#include "textio/failure.h"
#include "textio/system_calls.h"

extern char** environ;

namespace mapsheet::textio {
namespace {

constexpr mode_t log_file_mode = 0666;
constexpr char first_printable = 32;
constexpr auto spooler_poll_interval = std::chrono::milliseconds(10);

std::chrono::milliseconds ready_timeout{printer_ready_timeout_ms};

int printable_count(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) >= first_printable;
  }));
}

// The program a spooler command starts: its first word after any variable assignments ("LANG=C lp
// -d x" starts lp). Empty when the command begins with shell syntax a name lookup cannot judge.
std::string command_program(std::string_view command) {
  constexpr std::string_view blanks = " \t";
  constexpr std::string_view shell_syntax = "\"'`$\\;&|<>(){}*?[]!#~";
  for (;;) {
    const auto start = command.find_first_not_of(blanks);
    if (start == std::string_view::npos) return {};
    command.remove_prefix(start);
    const std::string_view word = command.substr(0, command.find_first_of(blanks));
    if (word.find_first_of(shell_syntax) != std::string_view::npos) return {};
    if (word.find('=') == std::string_view::npos) return std::string(word);
    command.remove_prefix(word.size());
  }
}

// True when the shell can run `program` (a path, a command on PATH, a builtin or keyword): asked
// of the shell itself, so its own lookup rules decide. Its answer is awaited, which takes a moment.
bool shell_finds(const std::string& program) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"sh", "-c", "command -v \"$1\"", "sh", program.c_str(), nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  int status = 0;
  if (retry_on_interrupt([&] { return ::waitpid(pid, &status, 0); }) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts `command` under /bin/sh reading a pipe; returns our (non-blocking) end of it. A command
// whose program cannot be found is a missing printer (68): started anyway, the shell would only
// say so on its standard error and quit, and the lines written meanwhile would be lost.
FileDescriptor spawn_spooler(const std::string& command, pid_t& pid) {
  const std::string program = command_program(command);
  if (!program.empty() && !shell_finds(program)) raise_failure(failure_codes::device_unavailable);
  int ends[2];
  if (system_calls().pipe2(ends, O_CLOEXEC) != 0) raise_failure(printer_open_failure(errno));
  FileDescriptor read_end(ends[0]);
  FileDescriptor write_end(ends[1]);
  // A spooler that dies must show up as a failed write (EPIPE), not kill the program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, read_end.get(), STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  int error = ::posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    pid = -1;
    raise_failure(failure_codes::device_unavailable);
  }
  system_calls().fcntl(write_end.get(), F_SETFL, O_NONBLOCK);
  return write_end;
}

// Waits until the sink takes data again; raises 24 when it will not within the time-out.
void wait_until_ready(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) raise_failure(failure_codes::device_timeout);
    pollfd waits[2] = {{fd, POLLOUT, 0}, {break_fd(), POLLIN, 0}};
    int ready = system_calls().poll(waits, break_fd() >= 0 ? 2 : 1, static_cast<int>(left.count()));
    check_break();
    if (ready > 0) return;
    if (ready < 0 && errno != EINTR) raise_failure(printer_write_failure(errno));
  }
}

void send(PrinterPort& port, std::string_view bytes) {
  check_break();
  open_printer(port);
  // The time-out counts from the last byte the sink took, so a slow printer is never cut off.
  auto deadline = std::chrono::steady_clock::now() + ready_timeout;
  std::size_t left_at_last_wait = bytes.size();
  const int error = write_all(port.sink.get(), bytes, [&](std::size_t left) {
    if (left != left_at_last_wait) deadline = std::chrono::steady_clock::now() + ready_timeout;
    left_at_last_wait = left;
    wait_until_ready(port.sink.get(), deadline);
    return true;
  });
  if (error != 0) raise_failure(printer_write_failure(error));
}

}  // namespace

std::string printer_destination(int number) {
  std::string setting = "MAPSHEET_LPT" + std::to_string(number);
  const char* destination = std::getenv(setting.c_str());
  if (destination != nullptr && *destination != '\0') return destination;
  return "LPT" + std::to_string(number) + ".LOG";
}

int printer_open_failure(int error) {
  switch (error) {
    case EAGAIN: case EBUSY: case ETIMEDOUT: return failure_codes::device_timeout;
    case EIO: return failure_codes::device_fault;
    case ENOSPC: case EDQUOT: return failure_codes::out_of_paper;
    default: return failure_codes::device_unavailable;
  }
}

int printer_write_failure(int error) {
  switch (error) {
    case ENOSPC: case EDQUOT: case EFBIG: return failure_codes::out_of_paper;
    case EAGAIN: case ETIMEDOUT: case EBUSY: return failure_codes::device_timeout;
    case ENXIO: case ENODEV: case EBADF: return failure_codes::device_unavailable;
    default: return failure_codes::device_fault;
  }
}


void open_printer(PrinterPort& port) {
  if (port.sink.is_open()) return;
  std::string destination = printer_destination(port.number);
  if (destination.front() == '|') {
    std::string command = destination.substr(1);
    if (command.find_first_not_of(' ') == std::string::npos) raise_failure(failure_codes::device_unavailable);
    port.sink = spawn_spooler(command, port.spooler);
    return;
  }
  // A missing device is a missing printer, never a new plain file in /dev.
  bool device_path = destination.starts_with("/dev/");
  int flags = O_WRONLY | O_APPEND | O_NONBLOCK | (device_path ? 0 : O_CREAT);
  port.sink = FileDescriptor(system_calls().open(destination.c_str(), flags, log_file_mode));
  if (!port.sink.is_open()) raise_failure(printer_open_failure(errno));
}

void printer_write(PrinterPort& port, std::string_view text, bool fit) {
  std::string out;
  if (fit && port.column > 0 && port.column + printable_count(text) > printer_width) {
    out += "\r\n";
    port.column = 0;
  }
  for (char c : text) {
    out.push_back(c);
    if (static_cast<unsigned char>(c) < first_printable) continue;
    if (++port.column == printer_width) {
      out += "\r\n";
      port.column = 0;
    }
  }
  send(port, out);
}

void printer_end_line(PrinterPort& port) {
  port.column = 0;
  send(port, "\r\n");
}

void close_printer(PrinterPort& port) noexcept {
  port.sink.reset();  // the spooler sees the end of its input
  if (port.spooler > 0) {
    auto deadline = std::chrono::steady_clock::now() + ready_timeout;
    int status = 0;
    for (;;) {
      pid_t done = ::waitpid(port.spooler, &status, WNOHANG);
      if (done != 0 && !(done < 0 && errno == EINTR)) break;
      if (std::chrono::steady_clock::now() >= deadline) break;  // never hang the end of a run
      ::usleep(static_cast<useconds_t>(std::chrono::microseconds(spooler_poll_interval).count()));
    }
    port.spooler = -1;
  }
  port.column = 0;
}

void set_printer_ready_timeout(std::chrono::milliseconds timeout) { ready_timeout = timeout; }

}  // namespace mapsheet::textio
