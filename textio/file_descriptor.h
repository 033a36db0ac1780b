#pragma once
// The one owner of an open descriptor in the programs: files, printer sinks, pipes, ports.

namespace mapsheet::textio {

// An owned descriptor: move-only, closed (through system_calls()) by the destructor, which never
// throws. Close is not retried on EINTR: on Linux the descriptor is gone either way.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  // The descriptor, or -1 when none is held.
  int get() const { return fd_; }
  // True while a descriptor is held.
  bool is_open() const { return fd_ >= 0; }
  // Gives up ownership without closing; returns the descriptor.
  int release() noexcept;
  // Closes the descriptor now; returns 0 or the errno of close.
  int reset() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace mapsheet::textio
