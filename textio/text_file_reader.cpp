#include "textio/text_file_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "textio/disk_failures.h"
#include "textio/failure.h"
#include "textio/system_calls.h"

namespace mapsheet::textio {
namespace {

constexpr std::size_t read_buffer_size = 64 * 1024;
// The first read after a seek: what is sought is mostly a short run of lines (an outline).
constexpr std::size_t read_size_after_seek = 16 * 1024;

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
// A buffer for reading a file of `size` bytes: all of it at once up to read_buffer_size.
std::size_t buffer_size_for(off_t size) {
  return static_cast<std::size_t>(std::clamp<off_t>(size + 1, text_block_size, read_buffer_size));
}

void learn_text_end_before(TextFileReader& file, off_t position) {
  std::vector<char> block(buffer_size_for(position - file.clean_to));
  while (!file.text_end && file.clean_to < position) {
    const auto wanted =
        static_cast<size_t>(std::min<off_t>(position - file.clean_to, static_cast<off_t>(block.size())));
    const ssize_t got = system_calls().pread(file.fd.get(), block.data(), wanted, file.clean_to);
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

// True when the text (up to the first end mark or the physical end) holds no CR. A file the system
// wrote has one in its first line, so only a file written elsewhere is read through.
bool holds_no_carriage_return(const TextFileReader& file) {
  std::vector<char> block(buffer_size_for(file.stamp.size));
  for (off_t offset = 0;;) {
    const ssize_t got = system_calls().pread(file.fd.get(), block.data(), block.size(), offset);
    if (got < 0) raise_failure(failure_codes::disk_media_error);
    if (got == 0) return true;
    const auto size = static_cast<std::size_t>(got);
    const auto* mark = static_cast<const char*>(std::memchr(block.data(), end_mark, size));
    const std::size_t text_size = mark ? static_cast<std::size_t>(mark - block.data()) : size;
    if (std::memchr(block.data(), '\r', text_size)) return false;
    if (mark) return true;
    offset += got;
  }
}

}  // namespace

TextFileReader open_text_reader(const std::string& path) {
  TextFileReader file;
  file.fd = FileDescriptor(system_calls().open(path.c_str(), O_RDONLY | O_NONBLOCK, 0));
  if (file.fd.get() < 0) raise_failure(disk_read_open_failure(errno));
  const auto stamp = plain_file_stamp(file.fd.get());
  if (!stamp) raise_failure(failure_codes::file_not_found);
  file.stamp = *stamp;
  file.text_end = remembered_text_end(file.stamp);
  // No bigger than the file (and one byte to see its end): a small file, the common case, costs
  // no large buffer to clear. A file that grows later is read in more refills, the same bytes.
  file.buffer.resize(buffer_size_for(file.stamp.size));
  file.read_size = file.buffer.size();
  file.line_feed_ends = holds_no_carriage_return(file);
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
