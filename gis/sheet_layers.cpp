#include "gis/sheet_layers.h"

#include <geodesic.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "geodesy/central_meridian.h"
#include "geodesy/grid_projection.h"
#include "records/outline_file.h"
#include "records/point_record.h"
#include "records/printed_area.h"
#include "textio/failure.h"
#include "textio/number_text.h"
#include "textio/text_file_reader.h"

namespace mapsheet::gis {
namespace {

constexpr double square_metres_per_square_mile = 2589988.110336;  // (1609.344 m)^2

bool same_position(const Position& a, const Position& b) {
  return a.latitude == b.latitude && a.longitude == b.longitude;
}

// The area digitize prints for a ring, through the sheet's projection: its grid positions after a
// first point that takes no part (the feature's centre), as digitize's list holds them.
// The corners the printed areas are taken with: none (each area's own longitudes choose the
// meridian) when the sheet has no corner file; no printed areas at all when digitize refuses it.
struct AreaCorners {
  std::optional<records::ControlCorners> corners;
  bool refused = false;
};

std::optional<double> printed_area_of(const std::vector<Position>& ring, const AreaCorners& sheet) {
  if (sheet.refused) return std::nullopt;
  const std::optional<records::ControlCorners>& corners = sheet.corners;
  try {
    double west = ring.front().longitude, east = west;
    for (const Position& p : ring) {
      west = std::max(west, p.longitude);
      east = std::min(east, p.longitude);
    }
    const double meridian = corners ? geodesy::digitize_central_meridian((*corners)[records::southwest].longitude,
                                                                         (*corners)[records::northeast].longitude)
                                    : geodesy::digitize_central_meridian(west, east);
    const geodesy::GridProjection projection = geodesy::setup_projection(meridian);
    std::vector<geodesy::GridPoint> grid{{0, 0}};
    for (const Position& p : ring) grid.push_back(geodesy::to_grid(projection, p.latitude, p.longitude));
    // The value as the log shows it: the picture's two decimals.
    const std::string text = textio::picture_text(records::area_picture, records::printed_area(grid));
    return std::strtod(text.c_str() + text.find('=') + 1, nullptr);
  } catch (const textio::UntrappedFailure&) {
    return std::nullopt;  // a ring the projection cannot take: no printed area
  }
}

double geodesic_area_of(const std::vector<Position>& ring, const Ellipsoid& ellipsoid) {
  geod_geodesic geodesic;
  geod_init(&geodesic, ellipsoid.semi_major_m, ellipsoid.flattening);
  std::vector<double> latitudes, longitudes;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {  // the closing repeat left off
    latitudes.push_back(ring[i].latitude);
    longitudes.push_back(-ring[i].longitude);  // east positive
  }
  double area = 0, perimeter = 0;
  geod_polygonarea(&geodesic, latitudes.data(), longitudes.data(), static_cast<int>(latitudes.size()), &area,
                   &perimeter);
  return std::fabs(area) / square_metres_per_square_mile;
}

// An outline as its geometry alone, a line or an area: the feature's centre is its point record,
// which the points layer gives and which lies anywhere along a line (a label point), not at its start.
void add_outline(SheetLayers& layers, const std::string& identifier, const std::vector<Position>& outline,
                 const AreaCorners& corners, const Ellipsoid& ellipsoid) {
  if (is_closed(outline)) {
    layers.areas.push_back({identifier, outline, printed_area_of(outline, corners), geodesic_area_of(outline, ellipsoid)});
    return;
  }
  layers.lines.push_back({identifier, outline});
}

bool file_exists(const std::string& path) {
  try {
    textio::open_text_reader(path);
    return true;
  } catch (const textio::UntrappedFailure&) {
    return false;
  }
}

}  // namespace

bool is_closed(const std::vector<Position>& vertices) {
  return vertices.size() >= 4 && same_position(vertices.front(), vertices.back());
}

SheetLayers read_sheet(const SheetPaths& paths, PointLayout layout, const Ellipsoid& ellipsoid) {
  SheetLayers layers;
  const std::vector<PointEntry> points = read_point_file(paths.point_file, layout, layers.problems);
  std::vector<OutlineEntry> outlines;
  if (file_exists(paths.outline_file)) {
    outlines = read_outline_file(paths.outline_file, layers.problems);
  } else {
    layers.problems.push_back({file_name_of(paths.outline_file), 0, "no such outline file; the sheet has no lines or areas"});
  }
  AreaCorners corners;
  if (!paths.corner_file.empty()) {
    const CornerFileReading reading = read_corner_file(paths.corner_file);
    corners.corners = reading.corners;
    if (reading.found && !reading.corners) {
      corners.refused = true;
      layers.problems.push_back({file_name_of(paths.corner_file), 0,
                                 reading.refusal + "; digitize refuses these corners, so no area has a printed_area"});
    }
  }

  if (layout == PointLayout::record_line) {
    // digitize writes both files in capture order: a feature's outline is the next one when its
    // identifier line names the feature.
    std::size_t next_outline = 0;
    for (const PointEntry& point : points) {
      SheetPoint sheet_point{point.identifier, "", point.position};
      if (next_outline < outlines.size() && outlines[next_outline].identifier == point.identifier) {
        sheet_point.code = std::string(records::area_feature_code);
        add_outline(layers, point.identifier, outlines[next_outline].vertices, corners, ellipsoid);
        ++next_outline;
      }
      layers.points.push_back(std::move(sheet_point));
    }
    for (; next_outline < outlines.size(); ++next_outline) {
      const OutlineEntry& outline = outlines[next_outline];
      layers.problems.push_back({file_name_of(paths.outline_file), outline.line,
                                 "the outline of " + outline.identifier + " has no point record in its place"});
      add_outline(layers, outline.identifier, outline.vertices, corners, ellipsoid);
    }
    return layers;
  }
  // plotmap traces an area record's outline: the first outline of its identifier.
  std::unordered_map<std::string, const OutlineEntry*> first_outline;
  for (const OutlineEntry& outline : outlines) first_outline.try_emplace(outline.identifier, &outline);
  for (const PointEntry& point : points) {
    layers.points.push_back({point.identifier, point.code, point.position});
    if (point.code != records::area_feature_code) continue;
    const auto found = first_outline.find(std::string(records::identifier_of(point.identifier)));
    if (found == first_outline.end()) continue;
    add_outline(layers, point.identifier, found->second->vertices, corners, ellipsoid);
  }
  return layers;
}

}  // namespace mapsheet::gis
