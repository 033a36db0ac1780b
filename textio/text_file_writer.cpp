#include "textio/text_file_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <sys/file.h>

#include "textio/disk_failures.h"
#include "textio/failure.h"
#include "textio/system_calls.h"

namespace mapsheet::textio {
namespace {

// Large enough that a plot file is written in few calls, small enough to lose little on a crash.
constexpr std::size_t write_buffer_limit = 64 * 1024;
constexpr mode_t new_file_mode = 0666;  // narrowed by the umask, as every host program's files

void pass_pending(TextFileWriter& file) {
  if (file.pending.empty()) return;
  if (int error = write_all(file.fd.get(), file.pending); error != 0) {
    // What reached the file stays; what did not is dropped, so a retry cannot write it twice.
    file.pending.clear();
    raise_failure(disk_write_failure(error));
  }
  file.position += static_cast<off_t>(file.pending.size());
  file.pending.clear();
}

// The first offset below `limit` that holds `wanted`, scanning from the start: -1 when none does,
// -2 and errno when the file cannot be read.
off_t first_offset_of(int fd, char wanted, off_t limit) {
  constexpr std::size_t scan_block = 64 * 1024;
  std::string block(scan_block, '\0');
  for (off_t start = 0; start < limit;) {
    const std::size_t wanted_size = static_cast<std::size_t>(std::min<off_t>(limit - start, scan_block));
    const ssize_t got = read_all_at(fd, block.data(), wanted_size, start);
    if (got < 0) return -2;
    if (got == 0) return -1;
    if (const void* found = std::memchr(block.data(), wanted, static_cast<std::size_t>(got)))
      return start + (static_cast<const char*>(found) - block.data());
    start += got;
  }
  return -1;
}

// The offset at which appending continues in a file of `size` bytes (see text_file_writer.h): -1
// and errno when the file cannot be read.
off_t append_offset(int fd, off_t size) {
  if (size == 0) return 0;
  off_t last_block = (size - 1) / text_block_size * text_block_size;
  char block[text_block_size];
  ssize_t got = system_calls().pread(fd, block, static_cast<size_t>(size - last_block), last_block);
  if (got < 0) return -1;
  if (auto mark = std::find(block, block + got, end_mark); mark != block + got) return last_block + (mark - block);
  // No end mark in the last block: readers end the text at the first end mark, so lines written
  // after one would be hidden behind it.
  const off_t first_mark = first_offset_of(fd, end_mark, last_block);
  if (first_mark == -2) return -1;
  if (first_mark >= 0) return first_mark;
  // No end mark at all: continue after the last byte that is not NUL, looking back through earlier
  // blocks when the last ones are all NUL.
  for (off_t start = last_block; start >= 0; start -= text_block_size) {
    if (start != last_block) {
      got = system_calls().pread(fd, block, text_block_size, start);
      if (got < 0) return -1;
    }
    for (ssize_t i = got; i > 0; --i)
      if (block[i - 1] != '\0') return start + i;
  }
  return 0;
}

// True when the file's first `size` bytes, the text that an appending writer continues, end their
// lines with LF alone (they hold an LF and no CR: a file written elsewhere), as readers take them.
bool text_ends_lines_with_line_feed(int fd, off_t size) {
  const off_t cr = first_offset_of(fd, '\r', size);
  if (cr == -2) raise_failure(failure_codes::disk_media_error);
  return cr == -1 && first_offset_of(fd, '\n', size) >= 0;
}

// Takes the writer's lock on `fd` (see open_text_writer); false when another open of the file
// holds it.
bool lock_for_writing(int fd) {
  if (system_calls().flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  return errno != EWOULDBLOCK;  // ENOLCK, EINVAL...: a file system without locks
}

}  // namespace

void sync_directory(const std::string& directory) {
  FileDescriptor fd(system_calls().open(directory.c_str(), O_RDONLY | O_DIRECTORY, 0));
  if (fd.is_open()) system_calls().fsync(fd.get());
}

TextFileWriter open_text_writer(const std::string& path, bool append, bool exclusive) {
  // A locked file is emptied only once the lock is taken: the other writer's lines stay.
  int flags = O_WRONLY | O_CREAT | O_NONBLOCK | (append || exclusive ? 0 : O_TRUNC);
  if (append) flags = (flags & ~O_WRONLY) | O_RDWR;  // the append position is read from the file
  TextFileWriter file;
  file.fd = FileDescriptor(system_calls().open(path.c_str(), flags, new_file_mode));
  if (file.fd.get() < 0) raise_failure(disk_create_failure(errno));
  // O_NONBLOCK only keeps a FIFO of that name from hanging the open; such a thing is no text file.
  const auto stamp = plain_file_stamp(file.fd.get());
  if (!stamp) raise_failure(failure_codes::too_many_files);
  if (exclusive) {
    if (!lock_for_writing(file.fd.get())) raise_failure(failure_codes::file_already_open);
    if (!append && system_calls().ftruncate(file.fd.get(), 0) != 0) raise_failure(disk_write_failure(errno));
  }
  file.identity = stamp->identity;
  file.appending = append;
  if (append) {
    off_t size = system_calls().lseek(file.fd.get(), 0, SEEK_END);
    off_t position = size < 0 ? -1 : append_offset(file.fd.get(), size);
    if (position < 0 || system_calls().lseek(file.fd.get(), position, SEEK_SET) < 0)
      raise_failure(failure_codes::disk_media_error);
    file.position = position;
  }
  return file;
}

void write_text(TextFileWriter& file, std::string_view bytes) {
  file.pending.append(bytes);
  if (file.pending.size() >= write_buffer_limit) pass_pending(file);
}

void end_text_line(TextFileWriter& file) {
  // An appended file keeps its line ends, learnt at its first new line (after any cut).
  if (file.appending && !file.line_ends_learnt) {
    file.line_feed_ends = text_ends_lines_with_line_feed(file.fd.get(), file.position);
    file.line_ends_learnt = true;
  }
  file.pending.append(file.line_feed_ends ? "\n" : "\r\n");
  if (file.write_through || file.pending.size() >= write_buffer_limit) pass_pending(file);
}

void flush_text(TextFileWriter& file) { pass_pending(file); }

void sync_text(TextFileWriter& file) {
  pass_pending(file);
  if (system_calls().fsync(file.fd.get()) != 0) raise_failure(disk_write_failure(errno));
}

void cut_text(TextFileWriter& file, off_t length) {
  pass_pending(file);
  if (system_calls().ftruncate(file.fd.get(), length) != 0) raise_failure(disk_write_failure(errno));
  if (system_calls().lseek(file.fd.get(), length, SEEK_SET) < 0) raise_failure(disk_write_failure(errno));
  file.position = length;
}

void close_text_writer(TextFileWriter& file) {
  off_t end = file.position + static_cast<off_t>(file.pending.size()) + 1;
  off_t padded = (end + text_block_size - 1) / text_block_size * text_block_size;
  file.pending.push_back(end_mark);
  file.pending.append(static_cast<std::size_t>(padded - end), '\0');
  int error = 0;
  try {
    pass_pending(file);
  } catch (...) {
    file.fd.reset();
    throw;
  }
  // An appended file may have held bytes past the new end (NULs, or a foreign file's tail).
  if (file.appending && system_calls().ftruncate(file.fd.get(), padded) != 0) error = errno;
  if (int closed = file.fd.reset(); closed != 0 && error == 0) error = closed;
  if (error != 0) raise_failure(disk_write_failure(error));
}

}  // namespace mapsheet::textio
