#pragma once
// A disk file named by its host path as a byte source, read through the text layer's system calls:
// the programs' readers of the record files over a file they hold no channel for.

#include <string>

#include "records/byte_source.h"
#include "textio/file_descriptor.h"

namespace mapsheet::records {

class DiskBytes final : public ByteSource {
 public:
  // Opens `path` to read. Raises 53 "File not found" when it is missing or is no plain file,
  // otherwise as opening to read fails (67, 71, 72).
  explicit DiskBytes(const std::string& path);
  // Raises 72 "Disk media error" when the read fails.
  std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t size) override;

 private:
  textio::FileDescriptor fd_;
};

}  // namespace mapsheet::records
