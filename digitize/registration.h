#pragma once
// Ties the map sheet on the tablet to the grid: the four control corners are digitized, and a
// rotation with one scale factor per rotated axis, anchored at the SW corner, maps tablet units to
// grid kilometres from then on.

#include <array>
#include <string_view>

#include "digitize/tone_player.h"
#include "geodesy/grid_projection.h"
#include "records/control_corners.h"

namespace mapsheet::digitize {

// The bearing used when an edge's first-coordinate change is exactly zero: 1.570796327, the quarter
// turn as the system has always written it (not the exact pi/2), so figures agree with earlier logs.
inline constexpr double vertical_bearing = 1.570796327;

// A position on the tablet, in tablet units.
struct TabletPoint {
  double x = 0;
  double y = 0;
};

// The control corners (NW, SW, SE, NE), as the corner file holds them.
using records::ControlCorners;
using records::Corner;
using enum records::Corner;
using records::corner_count;
using records::corner_names;
// The corners' short forms on the screen.
inline constexpr std::array<std::string_view, corner_count> corner_short_names{"NW", "SW", "SE", "NE"};

// The fitted registration; fixed for the rest of the run once computed.
struct MapRegistration {
  std::array<TabletPoint, corner_count> corner_tablet;  // NW, SW, SE, NE reports; NE takes no part
  geodesy::GridPoint sw_grid{}, nw_grid{}, se_grid{};  // km
  geodesy::GridPoint ne_grid{};  // km; takes no part in the fit, only in its check
  double beta = 0;            // radians: bearing of the west edge (SW to NW) on the tablet
  double alpha = 0;           // radians: bearing of the same edge in the grid
  double rotation_angle = 0;  // radians: alpha - beta
  double rotation_sine = 0, rotation_cosine = 0;
  double scale_factor_x = 0;  // km per tablet unit along the rotated X axis (fitted on SW-SE)
  double scale_factor_y = 0;  // km per tablet unit along the rotated Y axis (fitted on SW-NW)
  TabletPoint tablet_origin;  // tablet position of SW
  geodesy::GridPoint grid_origin{};  // grid position of SW, km
  geodesy::GridProjection projection;  // set up on the sheet's central meridian
};

// Fits the registration from the corners' coordinates and their tablet positions (NW, SW, SE, NE):
// central meridian from the SW and NE longitudes, to_grid of SW, NE, NW, SE, then bearings, rotation
// and scale factors. A rotated SE or NW distance from SW of exactly zero raises 11 "Division by zero".
MapRegistration fit_registration(const ControlCorners& corners, const std::array<TabletPoint, corner_count>& tablet);

// Asks for each corner on the screen ("ENTER NORTHWEST CORNER ON DIGITIZER", ...), reads one tablet
// report per corner (NW, SW, SE, NE), fits the registration and prints the scale factors and the
// rotation on the printer log. Fails as fit_registration, the tablet read or the printer fails.
MapRegistration register_map(const ControlCorners& corners, TonePlayer& tones);

// Grid position (km) of a point whose offset from the tablet origin is (dx, dy) tablet units.
geodesy::GridPoint tablet_to_grid(const MapRegistration& registration, double dx, double dy);

}  // namespace mapsheet::digitize
