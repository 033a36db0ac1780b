/*
 * Wraps the POSIX calls behind a simulated serial port: the path from opening goes on to the
 * announcement, while the caller must close the master and remove the link.
 */
#include "tools/simulated_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace mapsheet::tools {
namespace {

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

}  // namespace mapsheet::tools
