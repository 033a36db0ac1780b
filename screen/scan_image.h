#pragma once
// The scan a screen tablet shows, opened through GDAL (GeoTIFF, TIFF, PNG, JPEG and whatever else
// GDAL reads), and the tiles of it the page asks for. A tile is cut by a windowed read at the
// scale it is shown at, from the scan's overviews, or from a reduced copy made once when the scan
// has none, so no read ever decodes the whole image.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "screen/tablet_counts.h"

class GDALDataset;

namespace mapsheet::screen {

inline constexpr int tile_size = 256;  // pixels a side
// The tile zoom levels: 0 is one scan pixel to one tile pixel, each level below halves it.
inline constexpr int native_zoom = 0;

// Pixels per inch from the file's own resolution tags (TIFF tags, PNG pHYs, JPEG density, as GDAL
// names them all): nothing when the file has none, or gives only an aspect ratio. `x` across and
// `y` down.
struct ScanResolution {
  double x = 0;
  double y = 0;
};
std::optional<ScanResolution> resolution_from_metadata(GDALDataset& dataset);

struct ScanImageData;

// An open scan, ready for tiles; move-only.
struct ScanImage {
  std::string path;
  ScanGeometry geometry;
  int lowest_zoom = 0;  // the level at which the whole scan fits one tile
  std::shared_ptr<ScanImageData> data;
};

// The outcome of opening a scan: the scan, or a message naming the file and what to do.
struct ScanOpening {
  std::optional<ScanImage> scan;
  std::string error;
};

// Opens `path`; `dpi` (when given) overrides the file's own resolution, which is needed when the
// file has none. `work_folder` holds the reduced copy of a large scan without overviews (made here,
// once). Sets GDAL's block cache to a fixed size, so memory stays flat in the scan's size.
ScanOpening open_scan(const std::string& path, std::optional<double> dpi, const std::string& work_folder);

// The PNG of tile (column, row) at `zoom` (native_zoom down to lowest_zoom): 256 by 256 pixels,
// transparent beyond the scan's edge. Nothing for a tile wholly outside the scan or a zoom out of
// range. Safe to call from several threads (reads take turns).
std::optional<std::string> scan_tile_png(const ScanImage& scan, int zoom, long column, long row);

}  // namespace mapsheet::screen
