#pragma once
// Test helpers for real files: a fresh temporary directory per test, a scoped change of the working
// directory, and whole-file read and write.

#include <string>
#include <string_view>

namespace mapsheet::testing {

// A new, empty directory under $TMPDIR (or /tmp), removed with everything in it when the object
// goes. Aborts the test program if the directory cannot be made.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory's absolute path.
  const std::string& path() const { return path_; }
  // The path of `name` inside the directory.
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

// Makes `directory` the working directory until the object goes, then returns to the previous
// one. Aborts the test program if either change fails.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& directory);
  ~ScopedChdir();
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::string previous_;
};

// The whole content of a file as bytes; empty when it cannot be read.
std::string read_file(const std::string& path);
// Replaces a file with exactly `bytes`; aborts the test program when that fails.
void write_file(const std::string& path, std::string_view bytes);
// True when a file (or anything else) exists at `path`.
bool file_exists(const std::string& path);

}  // namespace mapsheet::testing
