#pragma once
// The byte-level file calls of the text layer, behind one replaceable table so that tests can
// make a write fail with ENOSPC or EIO, or an open with EROFS, without a full or broken disk.

#include <fcntl.h>
#include <sys/types.h>

#include <functional>

namespace mapsheet::textio {

// The POSIX calls the text layer makes on files, printer sinks and their descriptors. Each has the
// POSIX contract: -1 and errno on failure.
struct FileCalls {
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<ssize_t(int fd, void* buffer, size_t size)> read;
  std::function<ssize_t(int fd, const void* bytes, size_t size)> write;
  std::function<ssize_t(int fd, void* buffer, size_t size, off_t offset)> pread;
  std::function<off_t(int fd, off_t offset, int whence)> lseek;
  std::function<int(int fd, off_t length)> ftruncate;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
};

// The calls straight to the operating system.
FileCalls host_file_calls();
// The calls in use now (the host's unless a test replaced them).
const FileCalls& file_calls();

// Replaces the calls in use for the lifetime of the object (tests), then puts the previous back.
class ScopedFileCalls {
 public:
  explicit ScopedFileCalls(FileCalls calls);
  ~ScopedFileCalls();
  ScopedFileCalls(const ScopedFileCalls&) = delete;
  ScopedFileCalls& operator=(const ScopedFileCalls&) = delete;

 private:
  FileCalls previous_;
};

// Writes all of `bytes`, retrying after EINTR and short writes. Returns 0, or the errno of the
// failing call.
int write_all(int fd, const char* bytes, size_t size);

}  // namespace mapsheet::textio
