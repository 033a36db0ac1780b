#include "records/disk_bytes.h"

#include <fcntl.h>

#include <cerrno>

#include "textio/disk_failures.h"
#include "textio/failure.h"
#include "textio/system_calls.h"
#include "textio/text_file.h"

namespace mapsheet::records {

DiskBytes::DiskBytes(const std::string& path)
    : fd_(textio::system_calls().open(path.c_str(), O_RDONLY | O_NONBLOCK, 0)) {
  if (!fd_.is_open()) textio::raise_failure(textio::disk_read_open_failure(errno));
  // A folder or a device is no record file.
  if (!textio::plain_file_stamp(fd_.get())) textio::raise_failure(textio::failure_codes::file_not_found);
}

std::size_t DiskBytes::read_at(std::uint64_t offset, char* buffer, std::size_t size) {
  const ssize_t got = textio::read_all_at(fd_.get(), buffer, size, static_cast<off_t>(offset));
  if (got < 0) textio::raise_failure(textio::failure_codes::disk_media_error);
  return static_cast<std::size_t>(got);
}

}  // namespace mapsheet::records
