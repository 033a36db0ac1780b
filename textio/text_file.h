#pragma once
// Text files on disk: one byte per character, CR LF line ends, one end mark (26) after the last
// line, stored in whole 128-byte blocks (the bytes after the mark are NUL).
//
// Readers take the text up to the first end mark or the physical end and skip NUL bytes. Writers
// opened for appending continue at the first end mark of the last block, overwriting it. A file
// whose last block holds no end mark (one left by a killed run, or not written by this system) is
// continued after its last byte that is not NUL, so no line of it is hidden behind a new mark.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mapsheet::textio {

inline constexpr char end_mark = 26;            // closes the text of every written file
inline constexpr off_t text_block_size = 128;   // files are stored in whole blocks of this many bytes

// An owned descriptor: move-only, closed by the destructor (which never throws).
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
  // Gives up ownership without closing; returns the descriptor.
  int release() noexcept;
  // Closes the descriptor now; returns 0 or the errno of close.
  int reset() noexcept;

 private:
  int fd_ = -1;
};

// A text file open for writing or appending. Output is buffered unless write_through is on.
struct TextFileWriter {
  FileDescriptor fd;
  off_t position = 0;    // file offset where `pending` goes
  std::string pending;   // bytes not yet passed to the operating system
  bool write_through = false;
  bool appending = false;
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

// The offset at which appending continues in a file of `size` bytes (see the rule above).
// Returns -1 and sets errno when the file cannot be read.
off_t append_position(int fd, off_t size);

// A text file open for reading.
struct TextFileReader {
  FileDescriptor fd;
  std::vector<char> buffer;
  std::size_t next = 0;
  std::size_t filled = 0;
  bool ended = false;  // an end mark or the physical end was reached
};

// Opens an existing file. Raises 53 when it is missing (or not a plain file), 67 when no
// descriptor is left, 71 or 72.
TextFileReader open_text_reader(const std::string& path);
// The next character of the text, NULs skipped; no value at the end mark or physical end.
// Raises 72 when the read fails.
std::optional<char> next_text_char(TextFileReader& file);

// The failure codes for a host errno, by what was being done.
int disk_write_failure(int error);
int disk_create_failure(int error);
int disk_read_open_failure(int error);

}  // namespace mapsheet::textio
