#pragma once
// digitize's registration of a sheet, worked out for the scan: the corner file and the four corner
// reports the screen tablet sent give the same fit digitize makes (fit_registration), and every scan
// position then maps to the grid and to latitude and longitude exactly as digitize maps a report
// there (tablet_to_grid, to_geographic), and back, for the graticule on the page and the GeoTIFF's
// geotransform.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "digitize/registration.h"
#include "screen/tablet_counts.h"

namespace mapsheet::screen {

struct ScanRegistration {
  ScanGeometry scan;
  digitize::ControlCorners corners{};
  digitize::MapRegistration fit;
};

// Reads the four corners of the corner file at host path `path` as digitize reads them. Raises
// textio's untrapped failure: 53 when the file is missing, 62 when it holds fewer than four lines.
digitize::ControlCorners read_corner_file_at(const std::string& path);

// The fit digitize makes from `corners` and the corner reports' counts (NW, SW, SE, NE). Raises 11
// "Division by zero" as fit_registration does for readings that span no area.
ScanRegistration register_scan(const ScanGeometry& scan, const digitize::ControlCorners& corners,
                               const std::array<TabletCounts, digitize::corner_count>& corner_counts);

// Grid position (km) and latitude/longitude (degrees, longitude west) where digitize maps a report
// at the scan position's unrounded counts.
geodesy::GridPoint grid_at(const ScanRegistration& registration, ScanPoint point);
geodesy::GeoPoint geographic_at(const ScanRegistration& registration, ScanPoint point);

// The scan position that digitize maps to `place`: the fit's inverse, refined until tablet_to_grid
// and to_geographic of it give `place` again.
ScanPoint scan_point_of(const ScanRegistration& registration, geodesy::GeoPoint place);

// The GDAL geotransform (metres of the sheet's grid, pixel corners as GDAL counts them) that maps
// scan pixels where grid_at does.
std::array<double, 6> grid_geotransform(const ScanRegistration& registration);

// The sheet's grid as a PROJ definition: Transverse Mercator on Clarke 1866 (NAD27) at the sheet's
// central meridian, scale 0.9996, no false origin, metres.
std::string grid_proj_definition(const ScanRegistration& registration);

// One line of the graticule: a parallel or a meridian (degrees), as scan positions along it.
struct GraticuleLine {
  bool parallel = true;
  double degrees = 0;
  std::vector<ScanPoint> points;
};

// The graticule interval (seconds of arc) for the sheet: the largest of the usual ones that divides
// its height into at least three (2'30" for a 7.5' sheet, 15' for a 1-degree sheet).
double default_graticule_interval(const digitize::ControlCorners& corners);

// The parallels and meridians at multiples of `interval_seconds` across the sheet's corners, each
// placed where digitize's fit puts it. None for an interval that is not positive or would give
// more than a few hundred lines.
std::vector<GraticuleLine> graticule(const ScanRegistration& registration, double interval_seconds);

// The lines of digitize's registration check for this fit (tablet at 1000 counts per inch).
std::vector<std::string> check_lines(const ScanRegistration& registration);

// Writes a GeoTIFF of the scan at `scan_path` to `out_path` (replaced whole: a temporary name
// beside it, then a rename) with the grid's geotransform and the sheet's grid as its coordinate
// system; the pixels are copied as they are. A message naming the file on failure, else nothing.
std::optional<std::string> write_georeferenced_scan(const std::string& scan_path,
                                                    const ScanRegistration& registration,
                                                    const std::string& out_path);

}  // namespace mapsheet::screen
