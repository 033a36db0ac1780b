// The GIS driver's reader of a sheet's files: a fuzzed point file (read as digitize's record lines
// and as plotmap's point records) and a fuzzed outline file beside it, into points, lines and
// areas with their printed and geodesic areas. The input is the point file, a NUL byte, then the
// outline file.

#include <cstddef>
#include <cstdint>
#include <string>

#include <cpl_conv.h>
#include <cpl_vsi.h>

#include <cstring>
#include <utility>

#include "gis/sheet_layers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mapsheet;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  // GDAL's memory files: the driver reads through GDAL's file layer, and these never reach the disk.
  const gis::SheetPaths paths{"/vsimem/fuzz/S.PNT", "/vsimem/fuzz/S.SAF", ""};
  const std::string outlines = split == std::string::npos ? "" : input.substr(split + 1);
  for (const auto& [path, bytes] : {std::pair{&paths.point_file, input.substr(0, split)}, std::pair{&paths.outline_file, outlines}}) {
    // Copied: GDAL keeps the buffer, and the fuzzer's input is read-only.
    auto* copy = static_cast<GByte*>(CPLMalloc(bytes.size() + 1));
    std::memcpy(copy, bytes.data(), bytes.size());
    VSIFCloseL(VSIFileFromMemBuffer(path->c_str(), copy, bytes.size(), TRUE));
  }
  constexpr gis::Ellipsoid clarke_1866{6378206.4, 1 / 294.978698213898};
  for (gis::PointLayout layout : {gis::PointLayout::record_line, gis::PointLayout::point_record})
    gis::read_sheet(paths, layout, clarke_1866);
  VSIUnlink(paths.point_file.c_str());
  VSIUnlink(paths.outline_file.c_str());
  return 0;
}
