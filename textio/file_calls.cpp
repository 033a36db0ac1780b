#include "textio/file_calls.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace mapsheet::textio {
namespace {

FileCalls& active_calls() {
  static FileCalls calls = host_file_calls();
  return calls;
}

}  // namespace

FileCalls host_file_calls() {
  FileCalls calls;
  calls.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags | O_CLOEXEC, mode); };
  calls.read = [](int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); };
  calls.write = [](int fd, const void* bytes, size_t size) { return ::write(fd, bytes, size); };
  calls.pread = [](int fd, void* buffer, size_t size, off_t offset) { return ::pread(fd, buffer, size, offset); };
  calls.lseek = [](int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); };
  calls.ftruncate = [](int fd, off_t length) { return ::ftruncate(fd, length); };
  calls.fsync = [](int fd) { return ::fsync(fd); };
  // Not retried on EINTR: on Linux the descriptor is gone either way.
  calls.close = [](int fd) { return ::close(fd); };
  return calls;
}

const FileCalls& file_calls() { return active_calls(); }

ScopedFileCalls::ScopedFileCalls(FileCalls calls) : previous_(std::exchange(active_calls(), std::move(calls))) {}
ScopedFileCalls::~ScopedFileCalls() { active_calls() = std::move(previous_); }

int write_all(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t written = file_calls().write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;  // a sink that takes nothing would loop forever
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace mapsheet::textio
