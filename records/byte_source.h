#pragma once
// Where the readers of the record files take their bytes from: a disk file through the text
// layer's system calls for the programs, GDAL's virtual files for the GIS driver.

#include <cstddef>
#include <cstdint>

namespace mapsheet::records {

struct ByteSource {
  virtual ~ByteSource() = default;
  // Copies up to `size` bytes from `offset` into `buffer` and gives their count: fewer only at the
  // physical end of the file, none past it. Raises 72 "Disk media error" when the read fails.
  virtual std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t size) = 0;
};

}  // namespace mapsheet::records
