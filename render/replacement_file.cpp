#include "render/replacement_file.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "textio/system_calls.h"

namespace mapsheet::render {
namespace {

constexpr std::size_t buffer_bytes = 1 << 18;  // large writes: the PDF's deflated stream comes in small pieces
constexpr int name_attempts = 100;             // temporary names tried before giving up
constexpr mode_t picture_mode = 0666;          // as any new file, less the user's umask

std::string temporary_name(const std::string& path, int attempt) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path target(path);
  const std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) + "-" +
                           std::to_string(counter++ + static_cast<unsigned>(attempt)) + ".part";
  return (target.parent_path() / name).string();
}

// The temporary file a signal removes: its path is written before the flag is set, and the flag
// cleared before the path goes, so the handler never reads a path being changed.
char signal_removed_path[PATH_MAX];
volatile sig_atomic_t signal_removes_path = 0;

void remove_on_signal(const std::string& temporary) {
  signal_removes_path = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (temporary.empty() || temporary.size() >= sizeof signal_removed_path) return;
  std::memcpy(signal_removed_path, temporary.c_str(), temporary.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  signal_removes_path = 1;
}

extern "C" void remove_picture_and_end(int signal_number) {
  if (signal_removes_path) ::unlink(signal_removed_path);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

void remove_unfinished_picture_on_signals() {
  struct sigaction action {};
  action.sa_handler = remove_picture_and_end;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    // A signal the caller's parent set to be ignored (nohup) stays ignored.
    if (::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal_number, &action, nullptr);
  }
}

ReplacementFile::ReplacementFile(std::string path) : path_(std::move(path)) {
  buffer_.reserve(buffer_bytes);
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    temporary_ = temporary_name(path_, attempt);
    fd_ = textio::retry_on_interrupt(
        [&] { return textio::system_calls().open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL, picture_mode); });
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    fail("open", errno);
    temporary_.clear();
  }
  remove_on_signal(temporary_);
}

ReplacementFile::~ReplacementFile() { abandon(); }

void ReplacementFile::fail(const char* call, int error) {
  if (!failure_.empty()) return;  // the first failure is the cause
  failure_ = std::string(std::strerror(error)) + " (" + call + ")";
}

bool ReplacementFile::flush() {
  if (!failure_.empty()) return false;
  if (const int error = textio::write_all(fd_, buffer_); error != 0) {
    fail("write", error);
    return false;
  }
  written_ += buffer_.size();
  buffer_.clear();
  return true;
}

bool ReplacementFile::write(std::string_view bytes) {
  if (!failure_.empty()) return false;
  if (buffer_.size() + bytes.size() > buffer_bytes && !flush()) return false;
  if (bytes.size() >= buffer_bytes) {
    if (const int error = textio::write_all(fd_, bytes); error != 0) {
      fail("write", error);
      return false;
    }
    written_ += bytes.size();
    return true;
  }
  buffer_.append(bytes);
  return true;
}

bool ReplacementFile::overwrite(std::size_t offset, std::string_view bytes) {
  if (!flush()) return false;
  if (textio::system_calls().lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    fail("lseek", errno);
    return false;
  }
  if (const int error = textio::write_all(fd_, bytes); error != 0) {
    fail("write", error);
    return false;
  }
  if (textio::system_calls().lseek(fd_, 0, SEEK_END) < 0) {
    fail("lseek", errno);
    return false;
  }
  return true;
}

std::string ReplacementFile::commit() {
  if (failure_.empty() && flush() && textio::retry_on_interrupt([&] { return textio::system_calls().fsync(fd_); }) != 0) {
    fail("fsync", errno);
  }
  if (fd_ >= 0) {
    const int closed = textio::system_calls().close(fd_);
    fd_ = -1;
    if (closed != 0) fail("close", errno);
  }
  if (failure_.empty() && textio::system_calls().rename(temporary_.c_str(), path_.c_str()) != 0) fail("rename", errno);
  if (!failure_.empty()) {
    abandon();
    return failure_;
  }
  remove_on_signal({});  // renamed: the temporary name is gone
  temporary_.clear();
  return {};
}

void ReplacementFile::abandon() {
  if (fd_ >= 0) {
    textio::system_calls().close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    remove_on_signal({});
    textio::system_calls().unlink(temporary_.c_str());
    temporary_.clear();
  }
  buffer_.clear();
}

}  // namespace mapsheet::render
