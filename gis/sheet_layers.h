#pragma once
// A sheet's features as the GIS driver gives them, in three layers: every point record as a point
// (a digitized feature's centre, its first point), outlines that do not close as lines and closed
// ones as areas, each the outline file's points alone, an area with the area digitize prints and
// the geodesic area beside it.

#include <optional>
#include <string>
#include <vector>

#include "gis/sheet_files.h"

namespace mapsheet::gis {

struct SheetPoint {
  std::string identifier;
  std::string code;  // "A" when the record has an outline in this sheet (digitize's point file)
  Position position;
};

struct SheetLine {
  std::string identifier;
  std::vector<Position> vertices;
};

struct SheetArea {
  std::string identifier;
  std::vector<Position> ring;           // closed: the last vertex repeats the first
  std::optional<double> printed_area;   // square miles, as the printer log shows it
  double geodesic_area = 0;             // square miles, on the ellipsoid
};

struct SheetLayers {
  std::vector<SheetPoint> points;
  std::vector<SheetLine> lines;
  std::vector<SheetArea> areas;
  std::vector<FileProblem> problems;  // warnings: what was left out, and why
};

// The ellipsoid the geodesic areas are taken on (the sheet datum's).
struct Ellipsoid {
  double semi_major_m;
  double flattening;
};

// The files of one sheet: the point file (digitize's or plotmap's layout), its outline file
// (missing: a problem, and no lines or areas) and, for the printed areas' projection, the corner
// file (missing: each area's own longitudes choose the central meridian; one digitize refuses: a
// problem, and no printed areas). Raises the text layer's
// failures when the point file cannot be read.
struct SheetPaths {
  std::string point_file;
  std::string outline_file;
  std::string corner_file;
};
SheetLayers read_sheet(const SheetPaths& paths, PointLayout layout, const Ellipsoid& ellipsoid);

// An outline closes when it has at least four vertices and the last equals the first.
bool is_closed(const std::vector<Position>& vertices);

}  // namespace mapsheet::gis
