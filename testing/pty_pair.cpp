/*
 * Opens a pseudo-terminal master and gives a test simple blocking and non-blocking exchanges over
 * it. PtyPair owns the descriptor from construction until hang_up(), which the destructor also
 * calls.
 */
#include "testing/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

namespace mapsheet::testing {

PtyMaster open_pty_master() {
  PtyMaster pty;
  pty.fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.fd < 0 || ::grantpt(pty.fd) != 0 || ::unlockpt(pty.fd) != 0) {
    std::perror("no pseudo-terminal");
    std::abort();
  }
  // ptsname() may return a static buffer that a later call overwrites, so the path is copied into
  // the string.
  pty.slave_path = ::ptsname(pty.fd);
  return pty;
}

PtyPair::PtyPair() : master_(open_pty_master()) {}

PtyPair::~PtyPair() { hang_up(); }

void PtyPair::hang_up() {
  if (master_.fd >= 0) ::close(master_.fd);
  // Makes a second hang_up() do nothing.
  master_.fd = -1;
}

void PtyPair::send(std::string_view bytes) {
  // A pty master takes a test's few bytes at once; anything else means the test cannot go on.
  if (::write(master_.fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::perror("write to the pseudo-terminal");
    std::abort();
  }
}

void PtyPair::drain() {
  char chunk[256];
  pollfd entry{master_.fd, POLLIN, 0};
  // The zero timeout lets read() run only when something is waiting.
  while (::poll(&entry, 1, 0) > 0 && ::read(master_.fd, chunk, sizeof chunk) > 0) {
  }
}

std::string PtyPair::receive(std::size_t count) {
  std::string got;
  // May return more than count, since each read takes up to 256 bytes; the 5 s wait restarts after
  // each one.
  while (got.size() < count) {
    pollfd entry{master_.fd, POLLIN, 0};
    if (::poll(&entry, 1, 5000) <= 0) break;
    char chunk[256];
    const ssize_t n = ::read(master_.fd, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

}  // namespace mapsheet::testing
