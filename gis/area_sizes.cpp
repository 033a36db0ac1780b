#include "gis/area_sizes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "geodesy/central_meridian.h"
#include "records/printed_area.h"
#include "textio/failure.h"
#include "textio/number_text.h"

namespace mapsheet::gis {
namespace {

constexpr double square_metres_per_square_mile = 2589988.110336;  // (1609.344 m)^2

}  // namespace

AreaSizer::AreaSizer(const AreaCorners& corners, const Ellipsoid& ellipsoid) : corners_(corners) {
  geod_init(&geodesic_, ellipsoid.semi_major_m, ellipsoid.flattening);
}

RingSizes AreaSizer::sizes_of(const std::vector<records::OutlinePosition>& ring) {
  return {printed_area_of(ring), geodesic_area_of(ring)};
}

// Through the sheet's projection: the ring's grid positions after a first point that takes no part
// (the feature's centre), as digitize's list holds them.
std::optional<double> AreaSizer::printed_area_of(const std::vector<records::OutlinePosition>& ring) {
  if (corners_.refused) return std::nullopt;
  const std::optional<records::ControlCorners>& corners = corners_.corners;
  try {
    double west = ring.front().longitude, east = west;
    for (const records::OutlinePosition& p : ring) {
      west = std::max(west, p.longitude);
      east = std::min(east, p.longitude);
    }
    const double meridian = corners ? geodesy::digitize_central_meridian((*corners)[records::southwest].longitude,
                                                                         (*corners)[records::northeast].longitude)
                                    : geodesy::digitize_central_meridian(west, east);
    if (!last_projection_ || last_projection_->first != meridian)
      last_projection_.emplace(meridian, geodesy::setup_projection(meridian));
    const geodesy::GridProjection& projection = last_projection_->second;
    std::vector<geodesy::GridPoint> grid{{0, 0}};
    grid.reserve(ring.size() + 1);
    for (const records::OutlinePosition& p : ring)
      grid.push_back(geodesy::to_grid(projection, p.latitude, p.longitude));
    // The value as the log shows it: the picture's two decimals.
    const std::string text = textio::picture_text(records::area_picture, records::printed_area(grid));
    return std::strtod(text.c_str() + text.find('=') + 1, nullptr);
  } catch (const textio::UntrappedFailure&) {
    return std::nullopt;  // a ring the projection cannot take: no printed area
  }
}

double AreaSizer::geodesic_area_of(const std::vector<records::OutlinePosition>& ring) const {
  geod_polygon polygon;
  geod_polygon_init(&polygon, 0);
  for (std::size_t i = 0; i + 1 < ring.size(); ++i)  // the closing repeat left off
    geod_polygon_addpoint(&geodesic_, &polygon, ring[i].latitude, -ring[i].longitude);  // east positive
  double area = 0, perimeter = 0;
  geod_polygon_compute(&geodesic_, &polygon, 0, 1, &area, &perimeter);
  return std::fabs(area) / square_metres_per_square_mile;
}

}  // namespace mapsheet::gis
