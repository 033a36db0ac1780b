#pragma once
// Every call the programs make on descriptors, behind one replaceable table, so that a test can make
// any one of them fail (ENOSPC or EIO from a write, EROFS from an open, a short write, a poll that
// reports a hang-up) without a full or broken disk or device. Nothing in the programs calls the
// operating system on a descriptor except through system_calls().

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <cerrno>
#include <functional>
#include <string_view>

namespace mapsheet::textio {

// The POSIX calls on files, directories, pipes, terminals and devices. Each has the POSIX contract:
// -1 and errno on failure.
//
// The one rule for EINTR (a signal arrived before the call did anything): every call in use is
// made again, by the table itself, for as long as it fails with EINTR, except three. read and
// poll return it, since a wait for a device, a pipe or the keyboard must end when a break signal
// comes (the callers of read on disk files retry it themselves); close never, since on Linux the
// descriptor is gone either way.
struct SystemCalls {
  std::function<int(const char* path, int flags, mode_t mode)> open;  // always adds O_CLOEXEC
  std::function<ssize_t(int fd, void* buffer, size_t size)> read;
  std::function<ssize_t(int fd, const void* bytes, size_t size)> write;
  std::function<ssize_t(int fd, void* buffer, size_t size, off_t offset)> pread;
  std::function<off_t(int fd, off_t offset, int whence)> lseek;
  std::function<int(int fd, off_t length)> ftruncate;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
  std::function<int(int fd, struct stat* info)> fstat;
  std::function<int(const char* path, struct stat* info)> stat;
  std::function<int(int fd, unsigned long request, void* argument)> ioctl;
  std::function<int(int fd, int command, int argument)> fcntl;
  std::function<int(pollfd* entries, nfds_t count, int timeout_ms)> poll;
  std::function<int(int ends[2], int flags)> pipe2;
  std::function<int(unsigned initial, int flags)> eventfd;
  std::function<int(int fd)> isatty;
  std::function<int(int fd, termios* mode)> tcgetattr;
  std::function<int(int fd, int when, const termios* mode)> tcsetattr;
  std::function<int(int fd, int queue)> tcflush;
  std::function<int(int fd, int operation)> flock;
  std::function<int(const char* from, const char* to)> rename;
  std::function<int(const char* path)> unlink;
};

// The calls straight to the operating system.
SystemCalls host_system_calls();
// The calls in use now (the host's unless a test replaced them). Safe to call from any thread and
// from a signal handler.
const SystemCalls& system_calls();

// Replaces the calls in use for the lifetime of the object, then puts the previous ones back. Scopes
// nest (a replacement usually starts from a copy of system_calls() and changes one member). The
// replacement's calls get the EINTR rule too, so a test that makes one fail with EINTR sees it
// made again. Threads that make calls must not outlive the scope that they make them in.
class ScopedSystemCalls {
 public:
  explicit ScopedSystemCalls(SystemCalls calls);
  ~ScopedSystemCalls();
  ScopedSystemCalls(const ScopedSystemCalls&) = delete;
  ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;

 private:
  SystemCalls calls_;
  const SystemCalls* previous_;
};

// Makes `call` again for as long as it fails with EINTR (a signal arrived before anything was done);
// returns its last result. For read, whose EINTR the table passes on; not for close.
template <typename Call>
auto retry_on_interrupt(Call call) {
  for (;;) {
    auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

// What write_all does when a non-blocking descriptor takes nothing now (EAGAIN): given how many
// bytes are still to go, waits until it may take more and returns true to try again, or returns false
// to give up (write_all then returns EAGAIN). It may throw (a time-out, a break).
using WaitWritable = std::function<bool(std::size_t bytes_left)>;

// Writes all of `bytes` to `fd`: a short write goes on with the rest, EINTR is retried, and EAGAIN
// calls `wait` (without one it is a failure). Returns 0, or the errno of the failing call; a write
// that takes nothing gives EIO, since a sink that takes nothing would loop forever. What was written
// before a failure stays written.
int write_all(int fd, std::string_view bytes, const WaitWritable& wait = {});

// Reads up to `size` bytes of `fd` from `offset` into `buffer`, going on after a short read until
// the end of the file; returns how many (fewer only at the end), or -1 with errno of the failing read.
ssize_t read_all_at(int fd, char* buffer, std::size_t size, off_t offset);

}  // namespace mapsheet::textio
