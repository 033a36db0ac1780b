/*
 * Gives tests real files to work on: directories and working-directory changes tied to an object's
 * lifetime, and whole-file helpers. Setup failures go through give_up(), which prints errno's text
 * and aborts.
 */
#include "testing/temp_dir.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace mapsheet::testing {
namespace {

[[noreturn]] void give_up(const char* what, const std::string& path) {
  std::perror((std::string(what) + " " + path).c_str());
  std::abort();
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/mapsheet-test-XXXXXX";
  // mkdtemp() replaces the X's in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) give_up("mkdtemp", pattern);
  // An absolute path still holds after a ScopedChdir, even when TMPDIR is relative.
  path_ = std::filesystem::absolute(buffer.data()).string();
}

TempDir::~TempDir() {
  // Selects the overload that reports errors instead of throwing from a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const { return path_ + "/" + std::string(name); }

ScopedChdir::ScopedChdir(const std::string& directory) {
  std::error_code error;
  previous_ = std::filesystem::current_path(error).string();
  if (error || ::chdir(directory.c_str()) != 0) give_up("chdir", directory);
}

ScopedChdir::~ScopedChdir() {
  if (::chdir(previous_.c_str()) != 0) give_up("chdir back to", previous_);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out a write error that the stream's destructor would swallow; a failed
  // open is caught too.
  if (!out.flush()) give_up("write", path);
}

bool file_exists(const std::string& path) {
  std::error_code ignored;
  // The link itself is examined, so a dangling symbolic link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

}  // namespace mapsheet::testing
