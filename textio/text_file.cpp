#include "textio/text_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "textio/failure.h"
#include "textio/system_calls.h"

namespace mapsheet::textio {
namespace {

// Large enough that a plot file is written in few calls, small enough to lose little on a crash.
constexpr std::size_t write_buffer_limit = 64 * 1024;
constexpr std::size_t read_buffer_size = 64 * 1024;
// The first read after a seek: what is sought is mostly a short run of lines (an outline).
constexpr std::size_t read_size_after_seek = 16 * 1024;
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

constexpr std::int64_t ns_per_second = 1'000'000'000;

std::int64_t ns_of(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * ns_per_second + time.tv_nsec;
}

// The stamp of an open plain file; no value for anything else (a FIFO, a directory, a device).
std::optional<FileStamp> plain_file_stamp(int fd) {
  struct stat info {};
  if (system_calls().fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileStamp{{info.st_dev, info.st_ino}, info.st_size, ns_of(info.st_mtim), ns_of(info.st_ctim)};
}

// Where the texts of the files read last ended, kept past their closing. A file read again from a
// position (the area-record file is opened anew for every area) then knows at once whether that
// position lies beyond its end mark, instead of reading up to it again. An entry is trusted only
// while its file has the same identity, size and change times as when it was learnt.
struct TextEnd {
  std::optional<FileStamp> stamp;
  off_t text_end = 0;
};
constexpr std::size_t remembered_text_ends = 4;  // the files one run reads at the same time, and more

struct TextEndMemo {
  std::array<TextEnd, remembered_text_ends> entries;
  std::size_t oldest = 0;
};

TextEndMemo& text_end_memo() {
  static TextEndMemo memo;  // the text layer is used from one thread only
  return memo;
}

std::optional<off_t> remembered_text_end(const FileStamp& stamp) {
  for (const TextEnd& entry : text_end_memo().entries)
    if (entry.stamp == stamp) return entry.text_end;
  return std::nullopt;
}

void learn_text_end(TextFileReader& file, off_t text_end) {
  file.text_end = text_end;
  TextEndMemo& memo = text_end_memo();
  for (TextEnd& entry : memo.entries) {
    if (entry.stamp && entry.stamp->identity == file.stamp.identity) {
      entry = {file.stamp, text_end};
      return;
    }
  }
  memo.entries[memo.oldest] = {file.stamp, text_end};
  memo.oldest = (memo.oldest + 1) % memo.entries.size();
}

// After a refill that started where no end mark stands before it: the buffer's first end mark (or
// the physical end, when nothing was read) is the end of the text.
void learn_from_buffer(TextFileReader& file) {
  if (file.text_end || file.buffer_start > file.clean_to) return;
  if (file.filled == 0) return learn_text_end(file, file.buffer_start);
  if (const void* mark = std::memchr(file.buffer.data(), end_mark, file.filled))
    return learn_text_end(file, file.buffer_start + (static_cast<const char*>(mark) - file.buffer.data()));
  file.clean_to = std::max(file.clean_to, file.buffer_start + static_cast<off_t>(file.filled));
}

// Looks for an end mark between what is known to hold none and `position`, so that a position
// beyond the end of the text is never read as text.
void learn_text_end_before(TextFileReader& file, off_t position) {
  std::vector<char> block(read_buffer_size);
  while (!file.text_end && file.clean_to < position) {
    const auto wanted =
        static_cast<size_t>(std::min<off_t>(position - file.clean_to, static_cast<off_t>(block.size())));
    const ssize_t got =
        retry_on_interrupt([&] { return system_calls().pread(file.fd.get(), block.data(), wanted, file.clean_to); });
    if (got < 0) raise_failure(failure_codes::disk_media_error);
    if (got == 0) return learn_text_end(file, file.clean_to);
    if (const void* mark = std::memchr(block.data(), end_mark, static_cast<size_t>(got)))
      return learn_text_end(file, file.clean_to + (static_cast<const char*>(mark) - block.data()));
    file.clean_to += got;
  }
}

bool refill(TextFileReader& file) {
  file.buffer_start += static_cast<off_t>(file.filled);
  file.next = 0;
  file.filled = 0;
  const ssize_t got = retry_on_interrupt([&] {
    return system_calls().read(file.fd.get(), file.buffer.data(), std::min(file.read_size, file.buffer.size()));
  });
  if (got < 0) raise_failure(failure_codes::disk_media_error);
  file.read_size = file.buffer.size();
  file.filled = static_cast<std::size_t>(got);
  learn_from_buffer(file);
  if (got == 0) file.ended = true;
  return got > 0;
}

}  // namespace

std::optional<FileIdentity> identity_of_file(const std::string& path) {
  struct stat info {};
  if (system_calls().stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

int disk_write_failure(int error) {
  switch (error) {
    case ENOSPC: case EDQUOT: case EFBIG: return failure_codes::disk_full;
    case EROFS: case EACCES: case EPERM: return failure_codes::disk_write_protect;
    case ENXIO: case ENODEV: case ENOMEDIUM: return failure_codes::disk_not_ready;
    default: return failure_codes::disk_media_error;
  }
}

int disk_create_failure(int error) {
  switch (error) {
    case EMFILE: case ENFILE: case ENOSPC: case EDQUOT: case EISDIR: return failure_codes::too_many_files;
    case EROFS: case EACCES: case EPERM: case ETXTBSY: return failure_codes::disk_write_protect;
    case ENOENT: case ENOTDIR: case ENXIO: case ENODEV: case ENOMEDIUM: return failure_codes::disk_not_ready;
    default: return failure_codes::disk_media_error;
  }
}

int disk_read_open_failure(int error) {
  switch (error) {
    case ENOENT: case ENOTDIR: return failure_codes::file_not_found;
    case EMFILE: case ENFILE: return failure_codes::too_many_files;
    case ENXIO: case ENODEV: case ENOMEDIUM: return failure_codes::disk_not_ready;
    // No permission: the code that says so, as for writing, rather than a media error.
    case EACCES: case EPERM: return failure_codes::disk_write_protect;
    default: return failure_codes::disk_media_error;
  }
}

void sync_directory(const std::string& directory) {
  FileDescriptor fd(system_calls().open(directory.c_str(), O_RDONLY | O_DIRECTORY, 0));
  if (fd.is_open()) system_calls().fsync(fd.get());
}

off_t append_position(int fd, off_t size) {
  if (size == 0) return 0;
  off_t last_block = (size - 1) / text_block_size * text_block_size;
  char block[text_block_size];
  ssize_t got = system_calls().pread(fd, block, static_cast<size_t>(size - last_block), last_block);
  if (got < 0) return -1;
  if (auto mark = std::find(block, block + got, end_mark); mark != block + got) return last_block + (mark - block);
  // No end mark in the last block: continue after the last byte that is not NUL, looking back
  // through earlier blocks when the last ones are all NUL.
  for (off_t start = last_block; start >= 0; start -= text_block_size) {
    if (start != last_block) {
      got = system_calls().pread(fd, block, text_block_size, start);
      if (got < 0) return -1;
    }
    for (ssize_t i = got; i > 0; --i) {
      if (block[i - 1] == end_mark) return start + i - 1;
      if (block[i - 1] != '\0') return start + i;
    }
  }
  return 0;
}

TextFileWriter open_text_writer(const std::string& path, bool append) {
  int flags = O_WRONLY | O_CREAT | O_NONBLOCK | (append ? 0 : O_TRUNC);
  if (append) flags = (flags & ~O_WRONLY) | O_RDWR;  // the append position is read from the file
  TextFileWriter file;
  file.fd = FileDescriptor(system_calls().open(path.c_str(), flags, new_file_mode));
  if (file.fd.get() < 0) raise_failure(disk_create_failure(errno));
  // O_NONBLOCK only keeps a FIFO of that name from hanging the open; such a thing is no text file.
  const auto stamp = plain_file_stamp(file.fd.get());
  if (!stamp) raise_failure(failure_codes::too_many_files);
  file.identity = stamp->identity;
  file.appending = append;
  if (append) {
    off_t size = system_calls().lseek(file.fd.get(), 0, SEEK_END);
    off_t position = size < 0 ? -1 : append_position(file.fd.get(), size);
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
  file.pending.append("\r\n");
  if (file.write_through || file.pending.size() >= write_buffer_limit) pass_pending(file);
}

void flush_text(TextFileWriter& file) { pass_pending(file); }

void sync_text(TextFileWriter& file) {
  pass_pending(file);
  if (system_calls().fsync(file.fd.get()) != 0) raise_failure(disk_write_failure(errno));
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

TextFileReader open_text_reader(const std::string& path) {
  TextFileReader file;
  file.fd = FileDescriptor(system_calls().open(path.c_str(), O_RDONLY | O_NONBLOCK, 0));
  if (file.fd.get() < 0) raise_failure(disk_read_open_failure(errno));
  const auto stamp = plain_file_stamp(file.fd.get());
  if (!stamp) raise_failure(failure_codes::file_not_found);
  file.stamp = *stamp;
  file.text_end = remembered_text_end(file.stamp);
  file.buffer.resize(read_buffer_size);
  file.read_size = read_buffer_size;
  return file;
}

std::optional<char> next_text_char_refilling(TextFileReader& file) {
  for (;;) {
    if (file.ended) return std::nullopt;
    if (file.next == file.filled && !refill(file)) return std::nullopt;
    const char c = file.buffer[file.next];
    if (c == end_mark) {
      // The mark stays unread: the position taken here, sought later, meets the end again.
      file.ended = true;
      return std::nullopt;
    }
    ++file.next;
    if (c != '\0') return c;
  }
}

void seek_text(TextFileReader& file, off_t position) {
  if (!file.text_end && position > file.clean_to) learn_text_end_before(file, position);
  if (file.text_end && position >= *file.text_end) {
    // Whatever stands there is past the end of the text; the position reads as the end.
    file.buffer_start = *file.text_end;
    file.next = 0;
    file.filled = 0;
    file.ended = true;
    return;
  }
  file.ended = false;
  // A place inside what is buffered needs no new read (outlines sought near one another).
  const off_t buffered_end = file.buffer_start + static_cast<off_t>(file.filled);
  if (file.filled > 0 && position >= file.buffer_start && position <= buffered_end) {
    file.next = static_cast<std::size_t>(position - file.buffer_start);
    return;
  }
  if (system_calls().lseek(file.fd.get(), position, SEEK_SET) < 0) raise_failure(failure_codes::disk_media_error);
  file.buffer_start = position;
  file.next = 0;
  file.filled = 0;
  file.read_size = read_size_after_seek;
}

}  // namespace mapsheet::textio
