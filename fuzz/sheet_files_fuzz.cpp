// The GIS driver's reader of a sheet's files: a fuzzed point file (read as digitize's record lines
// and as plotmap's point records) and a fuzzed outline file beside it, into points, lines and
// areas with their printed and geodesic areas. The input is the point file, a NUL byte, then the
// outline file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support.h"
#include "gis/sheet_layers.h"
#include "testing/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mapsheet;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const auto& directory = fuzz::scratch_directory();
  const gis::SheetPaths paths{(directory / "S.PNT").string(), (directory / "S.SAF").string(), ""};
  testing::write_file(paths.point_file, input.substr(0, split));
  testing::write_file(paths.outline_file, split == std::string::npos ? "" : input.substr(split + 1));
  constexpr gis::Ellipsoid clarke_1866{6378206.4, 1 / 294.978698213898};
  for (gis::PointLayout layout : {gis::PointLayout::record_line, gis::PointLayout::point_record})
    gis::read_sheet(paths, layout, clarke_1866);
  return 0;
}
