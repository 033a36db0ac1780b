#pragma once
// A picture written whole or not at all: the bytes go to a new file under a temporary name in the
// picture's own folder, and only a complete file is renamed onto the picture's name. Until then the
// previous picture stays as it was, whether the write fails or the run is killed. Every descriptor
// call goes through the system-call table (textio/system_calls.h), so tests can fail any of them.

#include <cstddef>
#include <string>
#include <string_view>

namespace mapsheet::render {

// From now on, a run ended by SIGINT, SIGTERM or SIGHUP (Ctrl-C, kill, a closed terminal) first
// removes the temporary file of the picture being written, then ends by that signal as before, so
// an interrupted run leaves no hidden part-written file. For a tool's main, before its first
// picture; the one picture written last is the one removed.
void remove_unfinished_picture_on_signals();

class ReplacementFile {
 public:
  // Opens the temporary file beside `path` (".NAME.PID-N.part"); failure() says why when it cannot.
  explicit ReplacementFile(std::string path);
  // Removes the temporary file when the picture was not committed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Adds bytes to the picture (buffered). Returns false, and keeps the reason in failure(), when a
  // write failed now or earlier; later bytes are then dropped.
  bool write(std::string_view bytes);
  // Puts `bytes` over what was written at `offset` (a header that the end of the picture decides);
  // later writes go on at the end. False as write is.
  bool overwrite(std::size_t offset, std::string_view bytes);
  // Writes what is buffered, syncs the file to disk, closes it and renames it onto the path. Returns
  // an empty text when the picture is in place, or why not (the temporary file is removed then).
  std::string commit();
  // Drops the picture: the temporary file is removed and the path keeps what it had.
  void abandon();

  // Why the file cannot be written (errno's text, naming the call), or empty while all is well.
  const std::string& failure() const { return failure_; }
  const std::string& path() const { return path_; }
  const std::string& temporary_path() const { return temporary_; }
  // Bytes taken so far.
  std::size_t size() const { return written_ + buffer_.size(); }

 private:
  bool flush();
  void fail(const char* call, int error);

  std::string path_;
  std::string temporary_;
  std::string buffer_;
  std::size_t written_ = 0;
  int fd_ = -1;
  std::string failure_;
};

}  // namespace mapsheet::render
