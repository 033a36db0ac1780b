#pragma once
// Writing text files (text_file.h): buffered lines, the end mark and the whole last block at close.
// Writers opened for appending continue at the first end mark of the last block, overwriting it. A
// file whose last block holds no end mark (one left by a killed run, or not written by this system)
// is continued at its first end mark, where readers end its text, or without one after its last
// byte that is not NUL, so no line of it is hidden behind a new mark and no new line behind an old
// one. Lines appended to a text whose lines end with LF alone (written elsewhere) end so too: a CR
// in it would make readers take its earlier lines for one.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "textio/file_descriptor.h"
#include "textio/text_file.h"

namespace mapsheet::textio {

// A text file open for writing or appending. Output is buffered unless write_through is on.
struct TextFileWriter {
  FileDescriptor fd;
  off_t position = 0;    // file offset where `pending` goes
  std::string pending;   // bytes not yet passed to the operating system
  bool write_through = false;
  bool appending = false;
  bool line_ends_learnt = false;  // appending: the file's line ends have been looked at
  bool line_feed_ends = false;    // its lines end with LF alone
  FileIdentity identity;
};

// Creates (or empties) the file, or with `append` opens it at its append position, creating it
// when missing. Raises 67 (cannot create), 70 (write protected), 71 (not ready), 72 (other).
// With `exclusive`, first takes an exclusive advisory lock (flock) on the file, held as long as
// the descriptor: when another open of it holds one, raises 55 "File already open" before the file
// is touched (a file to be emptied is emptied only once locked). A file system that cannot lock
// at all is written unlocked, as the lock is advisory.
TextFileWriter open_text_writer(const std::string& path, bool append, bool exclusive = false);
// Adds bytes to the file (buffered). Raises 61 (disk full), 70, 71 or 72 when a flush fails.
void write_text(TextFileWriter& file, std::string_view bytes);
// Adds CR LF (LF alone in an appended file whose lines end so); with write-through the line goes to the operating system at once. Raises as write_text.
void end_text_line(TextFileWriter& file);
// Passes everything buffered to the operating system. Raises as write_text.
void flush_text(TextFileWriter& file);
// Flushes and then fsyncs the file. Raises as write_text.
void sync_text(TextFileWriter& file);
// Flushes, then cuts the file back to its first `length` bytes (no more than it holds) and continues
// writing there: for a writer that must drop a torn tail before it appends. Raises as write_text.
void cut_text(TextFileWriter& file, off_t length);
// Writes the end mark, NUL bytes to the end of its 128-byte block, and closes the file. The
// descriptor is closed even when this fails; then raises as write_text.
void close_text_writer(TextFileWriter& file);

// Puts a directory's entries (a file just created in it) on stable storage. Best effort: a file
// system that cannot sync a directory still has the files' own syncs.
void sync_directory(const std::string& directory);

}  // namespace mapsheet::textio
