#include "fuzz/memory_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "textio/system_calls.h"

namespace mapsheet::fuzz {
namespace {

constexpr int standard_input = 0;
constexpr int standard_output = 1;
// Far above what the host hands out, so a memory descriptor is never taken for a host one.
constexpr int first_memory_fd = 1 << 20;

struct MemoryFile {
  std::string bytes;
  std::uint64_t inode = 0;
  std::int64_t modified = 0;  // a counter: each change makes the file's stamp a new one
};

struct OpenMemoryFile {
  std::shared_ptr<MemoryFile> file;  // none for a directory
  off_t offset = 0;
  bool appends = false;
};

struct MemoryState {
  std::mutex mutex;  // the serial threads make calls too (on host descriptors, but through here)
  std::unordered_map<std::string, std::shared_ptr<MemoryFile>> files;
  std::unordered_map<int, OpenMemoryFile> open;
  int next_fd = first_memory_fd;
  std::uint64_t next_inode = 1;
  std::int64_t clock = 1;
  textio::SystemCalls host = textio::host_system_calls();
};

MemoryState& state() {
  static MemoryState* memory = new MemoryState;  // never destroyed: calls may come at exit
  return *memory;
}

bool is_memory_path(const char* path) { return path != nullptr && path[0] != '/'; }

// "./NAME" and "NAME" are one file.
std::string key_of(const char* path) {
  std::string_view name(path);
  while (name.starts_with("./")) name.remove_prefix(2);
  return std::string(name);
}

void touch(MemoryState& memory, MemoryFile& file) { file.modified = ++memory.clock; }

std::shared_ptr<MemoryFile> new_file(MemoryState& memory) {
  auto file = std::make_shared<MemoryFile>();
  file->inode = memory.next_inode++;
  touch(memory, *file);
  return file;
}

void fill_stat(const MemoryFile* file, struct stat* info) {
  std::memset(info, 0, sizeof *info);
  info->st_dev = 1;
  info->st_nlink = 1;
  if (file == nullptr) {
    info->st_mode = S_IFDIR | 0755;
    return;
  }
  info->st_mode = S_IFREG | 0644;
  info->st_ino = static_cast<ino_t>(file->inode);
  info->st_size = static_cast<off_t>(file->bytes.size());
  info->st_mtim.tv_sec = file->modified;
  info->st_ctim.tv_sec = file->modified;
}

// The call on a memory descriptor, or none (the caller goes to the host) for any other.
OpenMemoryFile* memory_descriptor(MemoryState& memory, int fd) {
  const auto found = memory.open.find(fd);
  return found == memory.open.end() ? nullptr : &found->second;
}

int failing(int error) {
  errno = error;
  return -1;
}

ssize_t read_at(const MemoryFile& file, void* buffer, size_t size, off_t offset) {
  if (offset >= static_cast<off_t>(file.bytes.size())) return 0;
  const size_t count = std::min(size, file.bytes.size() - static_cast<size_t>(offset));
  std::memcpy(buffer, file.bytes.data() + offset, count);
  return static_cast<ssize_t>(count);
}

textio::SystemCalls memory_calls() {
  MemoryState& memory = state();
  textio::SystemCalls calls = memory.host;
  calls.open = [&memory](const char* path, int flags, mode_t mode) {
    if (!is_memory_path(path)) return memory.host.open(path, flags, mode);
    std::lock_guard lock(memory.mutex);
    OpenMemoryFile opened;
    if ((flags & O_DIRECTORY) == 0) {
      const std::string key = key_of(path);
      auto found = memory.files.find(key);
      if (found == memory.files.end()) {
        if ((flags & O_CREAT) == 0) return failing(ENOENT);
        found = memory.files.emplace(key, new_file(memory)).first;
      } else if ((flags & O_TRUNC) != 0) {
        found->second->bytes.clear();
        touch(memory, *found->second);
      }
      opened.file = found->second;
      opened.appends = (flags & O_APPEND) != 0;
    }
    const int fd = memory.next_fd++;
    memory.open.emplace(fd, std::move(opened));
    return fd;
  };
  calls.read = [&memory](int fd, void* buffer, size_t size) -> ssize_t {
    std::lock_guard lock(memory.mutex);
    OpenMemoryFile* open = memory_descriptor(memory, fd);
    if (open == nullptr) return memory.host.read(fd, buffer, size);
    if (!open->file) return failing(EISDIR);
    const ssize_t got = read_at(*open->file, buffer, size, open->offset);
    open->offset += got;
    return got;
  };
  calls.write = [&memory](int fd, const void* bytes, size_t size) -> ssize_t {
    if (fd == standard_output) return static_cast<ssize_t>(size);
    std::lock_guard lock(memory.mutex);
    OpenMemoryFile* open = memory_descriptor(memory, fd);
    if (open == nullptr) return memory.host.write(fd, bytes, size);
    if (!open->file || fd == standard_input) return failing(EBADF);
    std::string& text = open->file->bytes;
    if (open->appends) open->offset = static_cast<off_t>(text.size());
    const auto at = static_cast<size_t>(open->offset);
    if (at + size > memory_file_limit) {
      // As a full disk does: what fits goes in, then the next write fails.
      if (at >= memory_file_limit) return failing(ENOSPC);
      size = memory_file_limit - at;
    }
    if (text.size() < at + size) text.resize(at + size, '\0');
    std::memcpy(text.data() + at, bytes, size);
    open->offset += static_cast<off_t>(size);
    touch(memory, *open->file);
    return static_cast<ssize_t>(size);
  };
  calls.pread = [&memory](int fd, void* buffer, size_t size, off_t offset) -> ssize_t {
    std::lock_guard lock(memory.mutex);
    OpenMemoryFile* open = memory_descriptor(memory, fd);
    if (open == nullptr) return memory.host.pread(fd, buffer, size, offset);
    if (!open->file) return failing(EISDIR);
    if (offset < 0) return failing(EINVAL);
    return read_at(*open->file, buffer, size, offset);
  };
  calls.lseek = [&memory](int fd, off_t offset, int whence) -> off_t {
    std::lock_guard lock(memory.mutex);
    OpenMemoryFile* open = memory_descriptor(memory, fd);
    if (open == nullptr) return memory.host.lseek(fd, offset, whence);
    const off_t size = open->file ? static_cast<off_t>(open->file->bytes.size()) : 0;
    const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? open->offset : size;
    if (base + offset < 0) return failing(EINVAL);
    return open->offset = base + offset;
  };
  calls.ftruncate = [&memory](int fd, off_t length) {
    std::lock_guard lock(memory.mutex);
    OpenMemoryFile* open = memory_descriptor(memory, fd);
    if (open == nullptr) return memory.host.ftruncate(fd, length);
    if (!open->file || length < 0) return failing(EINVAL);
    if (static_cast<size_t>(length) > memory_file_limit) return failing(EFBIG);
    open->file->bytes.resize(static_cast<size_t>(length), '\0');
    touch(memory, *open->file);
    return 0;
  };
  calls.fsync = [&memory](int fd) {
    std::lock_guard lock(memory.mutex);
    return memory_descriptor(memory, fd) != nullptr ? 0 : memory.host.fsync(fd);
  };
  calls.close = [&memory](int fd) {
    std::lock_guard lock(memory.mutex);
    if (fd != standard_input && memory.open.erase(fd) > 0) return 0;
    return memory.host.close(fd);
  };
  calls.fstat = [&memory](int fd, struct stat* info) {
    std::lock_guard lock(memory.mutex);
    OpenMemoryFile* open = memory_descriptor(memory, fd);
    if (open == nullptr) return memory.host.fstat(fd, info);
    fill_stat(open->file.get(), info);
    return 0;
  };
  calls.stat = [&memory](const char* path, struct stat* info) {
    if (!is_memory_path(path)) return memory.host.stat(path, info);
    std::lock_guard lock(memory.mutex);
    const std::string key = key_of(path);
    if (key == "." || key.empty()) {
      fill_stat(nullptr, info);
      return 0;
    }
    const auto found = memory.files.find(key);
    if (found == memory.files.end()) return failing(ENOENT);
    fill_stat(found->second.get(), info);
    return 0;
  };
  // No memory file is a terminal or a device.
  const auto not_a_terminal = [&memory](int fd) {
    std::lock_guard lock(memory.mutex);
    return fd == standard_output || memory_descriptor(memory, fd) != nullptr;
  };
  calls.ioctl = [&memory, not_a_terminal](int fd, unsigned long request, void* argument) {
    return not_a_terminal(fd) ? failing(ENOTTY) : memory.host.ioctl(fd, request, argument);
  };
  calls.fcntl = [&memory, not_a_terminal](int fd, int command, int argument) {
    return not_a_terminal(fd) ? 0 : memory.host.fcntl(fd, command, argument);
  };
  calls.isatty = [&memory, not_a_terminal](int fd) {
    return not_a_terminal(fd) ? (errno = ENOTTY, 0) : memory.host.isatty(fd);
  };
  calls.tcgetattr = [&memory, not_a_terminal](int fd, termios* mode) {
    return not_a_terminal(fd) ? failing(ENOTTY) : memory.host.tcgetattr(fd, mode);
  };
  calls.tcsetattr = [&memory, not_a_terminal](int fd, int when, const termios* mode) {
    return not_a_terminal(fd) ? failing(ENOTTY) : memory.host.tcsetattr(fd, when, mode);
  };
  calls.tcflush = [&memory, not_a_terminal](int fd, int queue) {
    return not_a_terminal(fd) ? failing(ENOTTY) : memory.host.tcflush(fd, queue);
  };
  calls.flock = [&memory, not_a_terminal](int fd, int operation) {
    return not_a_terminal(fd) ? 0 : memory.host.flock(fd, operation);
  };
  // A memory file is always ready: reads take what it holds, writes always go in.
  calls.poll = [&memory, not_a_terminal](pollfd* entries, nfds_t count, int timeout_ms) {
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
      entries[i].revents = 0;
      if (entries[i].fd >= 0 && not_a_terminal(entries[i].fd)) {
        entries[i].revents = static_cast<short>(entries[i].events & (POLLIN | POLLOUT));
        if (entries[i].revents != 0) ++ready;
      }
    }
    return ready > 0 ? ready : memory.host.poll(entries, count, timeout_ms);
  };
  calls.rename = [&memory](const char* from, const char* to) {
    if (!is_memory_path(from) || !is_memory_path(to)) return memory.host.rename(from, to);
    std::lock_guard lock(memory.mutex);
    const auto found = memory.files.find(key_of(from));
    if (found == memory.files.end()) return failing(ENOENT);
    std::shared_ptr<MemoryFile> file = found->second;
    memory.files.erase(found);
    memory.files[key_of(to)] = std::move(file);
    return 0;
  };
  calls.unlink = [&memory](const char* path) {
    if (!is_memory_path(path)) return memory.host.unlink(path);
    std::lock_guard lock(memory.mutex);
    return memory.files.erase(key_of(path)) > 0 ? 0 : failing(ENOENT);
  };
  return calls;
}

}  // namespace

void use_memory_files() {
  static const auto installed = std::make_unique<textio::ScopedSystemCalls>(memory_calls());
  release_memory_files();
  MemoryState& memory = state();
  std::lock_guard lock(memory.mutex);
  memory.open[standard_input] = OpenMemoryFile{new_file(memory), 0, false};
}

void release_memory_files() {
  MemoryState& memory = state();
  std::lock_guard lock(memory.mutex);
  // Swapped out so that the maps' own tables go too, not only their entries.
  std::unordered_map<std::string, std::shared_ptr<MemoryFile>>().swap(memory.files);
  // Descriptors left open by an execution that failed part way are its own; none outlives it.
  std::unordered_map<int, OpenMemoryFile>().swap(memory.open);
}

void put_memory_file(const std::string& name, std::string_view bytes) {
  MemoryState& memory = state();
  std::lock_guard lock(memory.mutex);
  auto file = new_file(memory);
  file->bytes.assign(bytes);
  memory.files[key_of(name.c_str())] = std::move(file);
}

void set_memory_standard_input(std::string_view bytes) {
  MemoryState& memory = state();
  std::lock_guard lock(memory.mutex);
  auto file = new_file(memory);
  file->bytes.assign(bytes);
  memory.open[standard_input] = OpenMemoryFile{std::move(file), 0, false};
}

}  // namespace mapsheet::fuzz
