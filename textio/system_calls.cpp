#include "textio/system_calls.h"

#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <utility>

namespace mapsheet::textio {
namespace {

// `call` made again while it fails with EINTR (see SystemCalls).
template <typename Result, typename... Arguments>
void retry_interrupted(std::function<Result(Arguments...)>& call) {
  call = [made = std::move(call)](Arguments... arguments) -> Result {
    return retry_on_interrupt([&] { return made(arguments...); });
  };
}

// The table with the EINTR rule: every call but read, poll and close retried.
SystemCalls with_interrupt_rule(SystemCalls calls) {
  retry_interrupted(calls.open);
  retry_interrupted(calls.write);
  retry_interrupted(calls.pread);
  retry_interrupted(calls.lseek);
  retry_interrupted(calls.ftruncate);
  retry_interrupted(calls.fsync);
  retry_interrupted(calls.fstat);
  retry_interrupted(calls.stat);
  retry_interrupted(calls.ioctl);
  retry_interrupted(calls.fcntl);
  retry_interrupted(calls.pipe2);
  retry_interrupted(calls.eventfd);
  retry_interrupted(calls.isatty);
  retry_interrupted(calls.tcgetattr);
  retry_interrupted(calls.tcsetattr);
  retry_interrupted(calls.tcflush);
  retry_interrupted(calls.flock);
  retry_interrupted(calls.rename);
  retry_interrupted(calls.unlink);
  return calls;
}

// A pointer, so that a signal handler or a receiving thread reads the table in one atomic load
// while a test replaces it. The host's table is never destroyed: descriptors owned by static
// objects are still closed through it while the program exits.
std::atomic<const SystemCalls*>& active_calls() {
  static std::atomic<const SystemCalls*> active{new SystemCalls(with_interrupt_rule(host_system_calls()))};
  return active;
}

}  // namespace

SystemCalls host_system_calls() {
  SystemCalls calls;
  calls.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags | O_CLOEXEC, mode); };
  calls.read = [](int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); };
  calls.write = [](int fd, const void* bytes, size_t size) { return ::write(fd, bytes, size); };
  calls.pread = [](int fd, void* buffer, size_t size, off_t offset) { return ::pread(fd, buffer, size, offset); };
  calls.lseek = [](int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); };
  calls.ftruncate = [](int fd, off_t length) { return ::ftruncate(fd, length); };
  calls.fsync = [](int fd) { return ::fsync(fd); };
  calls.close = [](int fd) { return ::close(fd); };
  calls.fstat = [](int fd, struct stat* info) { return ::fstat(fd, info); };
  calls.stat = [](const char* path, struct stat* info) { return ::stat(path, info); };
  calls.ioctl = [](int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); };
  calls.fcntl = [](int fd, int command, int argument) { return ::fcntl(fd, command, argument); };
  calls.poll = [](pollfd* entries, nfds_t count, int timeout_ms) { return ::poll(entries, count, timeout_ms); };
  calls.pipe2 = [](int ends[2], int flags) { return ::pipe2(ends, flags); };
  calls.eventfd = [](unsigned initial, int flags) { return ::eventfd(initial, flags); };
  calls.isatty = [](int fd) { return ::isatty(fd); };
  calls.tcgetattr = [](int fd, termios* mode) { return ::tcgetattr(fd, mode); };
  calls.tcsetattr = [](int fd, int when, const termios* mode) { return ::tcsetattr(fd, when, mode); };
  calls.tcflush = [](int fd, int queue) { return ::tcflush(fd, queue); };
  calls.flock = [](int fd, int operation) { return ::flock(fd, operation); };
  calls.rename = [](const char* from, const char* to) { return ::rename(from, to); };
  calls.unlink = [](const char* path) { return ::unlink(path); };
  return calls;
}

const SystemCalls& system_calls() { return *active_calls().load(std::memory_order_acquire); }

ScopedSystemCalls::ScopedSystemCalls(SystemCalls calls)
    : calls_(with_interrupt_rule(std::move(calls))), previous_(active_calls().exchange(&calls_, std::memory_order_acq_rel)) {}

ScopedSystemCalls::~ScopedSystemCalls() { active_calls().store(previous_, std::memory_order_release); }

int write_all(int fd, std::string_view bytes, const WaitWritable& wait) {
  while (!bytes.empty()) {
    const ssize_t written = system_calls().write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written == 0) return EIO;
    const int error = errno;
    if ((error == EAGAIN || error == EWOULDBLOCK) && wait && wait(bytes.size())) continue;
    return error;
  }
  return 0;
}

ssize_t read_all_at(int fd, char* buffer, std::size_t size, off_t offset) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t read = system_calls().pread(fd, buffer + got, size - got, offset + static_cast<off_t>(got));
    if (read < 0) return -1;
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace mapsheet::textio
