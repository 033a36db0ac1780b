/*
 * Asks the system, by path or by open descriptor, which file is meant and packs the answer into
 * values that compare with ==.
 */
#include "textio/text_file.h"

#include <sys/stat.h>

#include "textio/system_calls.h"

namespace mapsheet::textio {
namespace {

constexpr std::int64_t ns_per_second = 1'000'000'000;

std::int64_t ns_of(const timespec& time) {
  // Widened before multiplying; 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(time.tv_sec) * ns_per_second + time.tv_nsec;
}

}  // namespace

std::optional<FileIdentity> identity_of_file(const std::string& path) {
  struct stat info {};
  if (system_calls().stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

std::optional<FileStamp> plain_file_stamp(int fd) {
  struct stat info {};
  if (system_calls().fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // The times can tell apart two states of one file with equal size, which the reader's remembered
  // text ends rely on.
  return FileStamp{{info.st_dev, info.st_ino}, info.st_size, ns_of(info.st_mtim), ns_of(info.st_ctim)};
}

}  // namespace mapsheet::textio
