#pragma once
// The two sizes the areas layer gives each ring: the area digitize prints for it (through the
// sheet's projection, to the printer log's two decimals) and the geodesic area on the datum's
// ellipsoid. Pure arithmetic on a copy of what it needs, so that the sizes of a run of areas can
// be worked out on a thread of their own while the files are read on another.

#include <geodesic.h>

#include <optional>
#include <utility>
#include <vector>

#include "geodesy/grid_projection.h"
#include "records/control_corners.h"
#include "records/record_readers.h"

namespace mapsheet::gis {

// The ellipsoid the geodesic areas are taken on (the sheet datum's).
struct Ellipsoid {
  double semi_major_m;
  double flattening;
};

// The corners the printed areas are taken with: none (each area's own longitudes choose the
// meridian) when the sheet has no corner file; no printed areas at all when digitize refuses it.
struct AreaCorners {
  std::optional<records::ControlCorners> corners;
  bool refused = false;
};

struct RingSizes {
  std::optional<double> printed_area;  // square miles, as the printer log shows it; none when refused
  double geodesic_area = 0;            // square miles, on the ellipsoid
};

// Works out ring sizes, keeping the projection of the last central meridian met (all areas share
// one when the sheet has a corner file). One sizer is used by one thread at a time.
class AreaSizer {
 public:
  // Keeps a copy of the corners and sets the ellipsoid up; cannot fail.
  AreaSizer(const AreaCorners& corners, const Ellipsoid& ellipsoid);
  // The sizes of a closed ring (the last vertex repeats the first). Never fails: a ring the
  // projection cannot take has no printed area.
  RingSizes sizes_of(const std::vector<records::OutlinePosition>& ring);

 private:
  std::optional<double> printed_area_of(const std::vector<records::OutlinePosition>& ring);
  double geodesic_area_of(const std::vector<records::OutlinePosition>& ring) const;
  AreaCorners corners_;
  geod_geodesic geodesic_;  // set up once
  std::optional<std::pair<double, geodesy::GridProjection>> last_projection_;  // by central meridian
};

}  // namespace mapsheet::gis
