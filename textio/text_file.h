#pragma once
// Text files on disk: one byte per character, CR LF line ends, one end mark (26) after the last
// line, stored in whole 128-byte blocks (the bytes after the mark are NUL). The reader
// (text_file_reader.h) and the writer (text_file_writer.h) keep the rules; this header holds what
// both need: the format's constants and which file a descriptor is open on.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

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
// The stamp of an open plain file; no value for anything else (a FIFO, a directory, a device).
std::optional<FileStamp> plain_file_stamp(int fd);

}  // namespace mapsheet::textio
