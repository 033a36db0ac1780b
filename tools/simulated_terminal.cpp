#include "tools/simulated_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

namespace mapsheet::tools {
namespace {

// A program that puts the port into raw mode without discarding waiting input is taken to be ready
// this long after the change. Programs that do discard (digitize sets raw mode, then discards) are
// recognised by the discard alone; the time is long enough that a loaded machine never passes it
// between their two calls, which would send reports into the discard.
constexpr auto settle_after_raw_mode = std::chrono::seconds(5);
constexpr int poll_step_ms = 50;
constexpr int bits_per_character = 10;  // start bit, 8 data bits, stop bit

void report_error(std::string_view program, std::string_view what) {
  std::perror((std::string(program) + ": " + std::string(what)).c_str());
}

}  // namespace

void catch_end_signals(void (*handler)(int)) {
  struct sigaction action {};
  // The flags stay zero, without SA_RESTART, so a blocked read or write fails with EINTR and the
  // caller's loop can check its flag.
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

std::optional<SimulatedTerminal> open_simulated_terminal(std::string_view program) {
  SimulatedTerminal terminal;
  terminal.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  const char* path = nullptr;
  if (terminal.master < 0 || ::grantpt(terminal.master) != 0 || ::unlockpt(terminal.master) != 0 ||
      (path = ::ptsname(terminal.master)) == nullptr) {
    // Reported before the close, which could overwrite the errno that perror prints.
    report_error(program, "pseudo-terminal");
    if (terminal.master >= 0) ::close(terminal.master);
    return std::nullopt;
  }
  // Copied, since ptsname may reuse its static buffer on the next call.
  terminal.path = path;
  return terminal;
}

bool announce_terminal(std::string_view program, const std::string& path, const std::string& link) {
  if (!link.empty()) {
    ::unlink(link.c_str());
    if (::symlink(path.c_str(), link.c_str()) != 0) {
      report_error(program, "link " + link);
      return false;
    }
  }
  // The flush matters on a pipe, where a waiting reader would otherwise see nothing; any link
  // already exists by then.
  std::cout << path << std::endl;
  return true;
}

bool watch_port_set_up(std::string_view program, int master) {
  int packet_mode = 1;
  if (::ioctl(master, TIOCPKT, &packet_mode) == 0) return true;
  report_error(program, "packet mode");
  return false;
}

bool wait_for_port_set_up(int master, const volatile sig_atomic_t& stop) {
  std::optional<std::chrono::steady_clock::time_point> raw_since;
  while (!stop) {
    pollfd watched{master, POLLIN, 0};
    const int ready = ::poll(&watched, 1, poll_step_ms);
    if (ready > 0 && (watched.revents & POLLIN)) {
      char packet[256];
      const ssize_t n = ::read(master, packet, sizeof packet);
      if (n > 0 && packet[0] != TIOCPKT_DATA && (packet[0] & TIOCPKT_FLUSHREAD)) return true;
    }
    // Once a program has opened and closed the terminal side (a check that the port opens), the
    // master reports a hang-up at once on every poll until the next open: wait a step instead of
    // spinning.
    if (ready > 0 && (watched.revents & POLLHUP)) std::this_thread::sleep_for(std::chrono::milliseconds(poll_step_ms));
    termios settings{};
    if (::tcgetattr(master, &settings) == 0 && !(settings.c_lflag & ICANON)) {
      const auto now = std::chrono::steady_clock::now();
      if (!raw_since) raw_since = now;
      if (now - *raw_since >= settle_after_raw_mode) return true;
    }
  }
  return false;
}

bool write_to_port(int master, std::string_view bytes, long baud, const volatile sig_atomic_t& stop) {
  const auto per_character = baud > 0 ? std::chrono::microseconds(1'000'000L * bits_per_character / baud)
                                      : std::chrono::microseconds(0);
  while (!bytes.empty() && !stop) {
    const std::size_t chunk = baud > 0 ? 1 : bytes.size();
    const ssize_t n = ::write(master, bytes.data(), chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    if (baud > 0) std::this_thread::sleep_for(per_character);
  }
  return true;
}

void wait_for_close(int master, const volatile sig_atomic_t& stop) {
  while (!stop) {
    pollfd watched{master, POLLIN, 0};
    if (::poll(&watched, 1, poll_step_ms) <= 0) continue;
    if (watched.revents & (POLLHUP | POLLERR)) return;
    char discard[256];
    if (::read(master, discard, sizeof discard) < 0 && errno != EINTR && errno != EAGAIN) return;
  }
}

}  // namespace mapsheet::tools
