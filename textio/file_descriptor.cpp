#include "textio/file_descriptor.h"

#include <cerrno>

#include "textio/system_calls.h"

namespace mapsheet::textio {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int FileDescriptor::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int FileDescriptor::reset() noexcept {
  if (fd_ < 0) return 0;
  const int result = system_calls().close(fd_);
  fd_ = -1;
  return result == 0 ? 0 : errno;
}

}  // namespace mapsheet::textio
