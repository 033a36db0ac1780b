#pragma once
// Text files on disk: one byte per character, CR LF line ends, one end mark (26) after the last
// line, stored in whole 128-byte blocks (the bytes after the mark are NUL).
//
// Readers take the text up to the first end mark or the physical end and skip NUL bytes. Writers
// opened for appending continue at the first end mark of the last block, overwriting it. A file
// whose last block holds no end mark (one left by a killed run, or not written by this system) is
// continued after its last byte that is not NUL, so no line of it is hidden behind a new mark.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textio/file_descriptor.h"

namespace mapsheet::textio {

inline constexpr char end_mark = 26;            // closes the text of every written file
inline constexpr off_t text_block_size = 128;   // files are stored in whole blocks of this many bytes

// Which file a descriptor is open on, whatever name it was opened by.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A file as it was when it was opened: which file, its size and its last change times (ns).
struct FileStamp {
  FileIdentity identity;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// The identity of the file at `path`; no value when there is none (or it cannot be examined).
std::optional<FileIdentity> identity_of_file(const std::string& path);

// A text file open for writing or appending. Output is buffered unless write_through is on.
struct TextFileWriter {
  FileDescriptor fd;
  off_t position = 0;    // file offset where `pending` goes
  std::string pending;   // bytes not yet passed to the operating system
  bool write_through = false;
  bool appending = false;
  FileIdentity identity;
};

// Creates (or empties) the file, or with `append` opens it at its append position, creating it
// when missing. Raises 67 (cannot create), 70 (write protected), 71 (not ready), 72 (other).
TextFileWriter open_text_writer(const std::string& path, bool append);
// Adds bytes to the file (buffered). Raises 61 (disk full), 70, 71 or 72 when a flush fails.
void write_text(TextFileWriter& file, std::string_view bytes);
// Adds CR LF; with write-through the line goes to the operating system at once. Raises as write_text.
void end_text_line(TextFileWriter& file);
// Passes everything buffered to the operating system. Raises as write_text.
void flush_text(TextFileWriter& file);
// Flushes and then fsyncs the file. Raises as write_text.
void sync_text(TextFileWriter& file);
// Writes the end mark, NUL bytes to the end of its 128-byte block, and closes the file. The
// descriptor is closed even when this fails; then raises as write_text.
void close_text_writer(TextFileWriter& file);

// Puts a directory's entries (a file just created in it) on stable storage. Best effort: a file
// system that cannot sync a directory still has the files' own syncs.
void sync_directory(const std::string& directory);

// The offset at which appending continues in a file of `size` bytes (see the rule above).
// Returns -1 and sets errno when the file cannot be read.
off_t append_position(int fd, off_t size);

// A text file open for reading, from its start or from a chosen offset.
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

// The failure codes for a host errno, by what was being done.
int disk_write_failure(int error);
int disk_create_failure(int error);
int disk_read_open_failure(int error);

}  // namespace mapsheet::textio
