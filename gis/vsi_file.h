#pragma once
// The sheet files through GDAL's virtual file layer (VSI): plain files, /vsizip/, /vsimem/,
// /vsicurl/ and the rest read alike, and siblings are found as the programs find them.

#include <cpl_vsi.h>

#include <cstdint>
#include <optional>
#include <string>

#include "records/byte_source.h"

namespace mapsheet::gis {

// What a file's size and change time were when last looked at: another value means it changed.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  std::uint64_t identity = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of `path`; none when it cannot be looked at (missing).
std::optional<FileStamp> stamp_of(const std::string& path);
bool file_exists(const std::string& path);

// Why `path` cannot be opened for reading, as a message ends ("no such file", "cannot be read:
// Permission denied").
std::string open_problem(const std::string& path);

// A file open for reading.
class VsiFile final : public records::ByteSource {
 public:
  // Opens `path`; raises 53 "File not found" when it is missing, 72 when it cannot be read.
  explicit VsiFile(const std::string& path);
  ~VsiFile() override;
  VsiFile(const VsiFile&) = delete;
  VsiFile& operator=(const VsiFile&) = delete;
  std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t size) override;

 private:
  VSILFILE* file_;
};

// The file beside `path` with extension `extension` (given in capitals), found as the programs find
// a record file: the name in the letter case of path's own extension; when that is missing, an
// existing file whose name differs only in letter case (the first in name order); otherwise the
// name in path's case.
std::string sibling(const std::string& path, const char* extension);

// Why plotmap could not open a file of this name (its rule for a disk name: at most 8 characters,
// a point and at most 3 more, DOS name characters only), or empty when it could.
std::string plotmap_name_problem(const std::string& path);

}  // namespace mapsheet::gis
