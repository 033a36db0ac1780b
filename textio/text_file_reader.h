#pragma once
// Reading text files (text_file.h): the text up to the first end mark or the physical end, NUL
// bytes skipped, from the start or from a chosen offset.

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textio/file_descriptor.h"
#include "textio/text_file.h"

namespace mapsheet::textio {

// A text file open for reading, from its start or from a chosen offset. Readers take the text up to
// the first end mark or the physical end and skip NUL bytes.
struct TextFileReader {
  FileDescriptor fd;
  FileStamp stamp;
  std::vector<char> buffer;
  off_t buffer_start = 0;  // file offset of buffer[0]
  std::size_t next = 0;    // the next byte of buffer to examine
  std::size_t filled = 0;
  std::size_t read_size = 0;  // bytes the next refill asks for (fewer just after a seek)
  bool ended = false;      // the end of the text was reached
  // What is known of where the text ends: no end mark stands before clean_to, and once it is known,
  // text_end is the offset of the first end mark (or the physical end when there is none).
  off_t clean_to = 0;
  std::optional<off_t> text_end;
  // The text holds no CR at all: a file no program of the system wrote (a Unix editor's), whose
  // lines end with LF alone. Its readers take LF as the line end.
  bool line_feed_ends = false;
};

// Opens an existing file. Raises 53 when it is missing (or not a plain file), 67 when no
// descriptor is left, 71 or 72.
TextFileReader open_text_reader(const std::string& path);
// next_text_char beyond its buffered fast path: refills, NULs, the end. Raises 72.
std::optional<char> next_text_char_refilling(TextFileReader& file);
// The next character of the text, NULs skipped; no value at the end mark or physical end. The
// character given stands at text_position() - 1. Raises 72 when the read fails.
inline std::optional<char> next_text_char(TextFileReader& file) {
  // Inline: every field of every record file passes through here.
  if (file.next < file.filled && !file.ended) {
    const char c = file.buffer[file.next];
    if (c != end_mark && c != '\0') {
      ++file.next;
      return c;
    }
  }
  return next_text_char_refilling(file);
}
// The offset of the byte next_text_char examines next; once the text has ended, the offset where
// it ends (the end mark's, which stays unread).
inline off_t text_position(const TextFileReader& file) { return file.buffer_start + static_cast<off_t>(file.next); }
// Continues reading at `position`, as a reader that had come there from the start would: a
// position at or past the end of the text (the first end mark, or the physical end) leaves
// nothing more to read. Raises 72 when the file cannot be read or positioned.
void seek_text(TextFileReader& file, off_t position);

// The bytes already read into the buffer that next_text_char has not examined yet, for a reader
// that scans them in place instead of one character at a time. They are raw: they may hold NULs
// (which the text skips) and an end mark (where the text ends), so a scanner stops at the first
// of either and leaves it to next_text_char. Empty when nothing is buffered or the text has ended.
inline std::string_view buffered_text(const TextFileReader& file) {
  if (file.ended) return {};
  return {file.buffer.data() + file.next, file.filled - file.next};
}
// Marks the first `count` bytes of buffered_text() as taken (count at most its size), as that many
// next_text_char calls would have.
inline void take_buffered_text(TextFileReader& file, std::size_t count) { file.next += count; }

}  // namespace mapsheet::textio
