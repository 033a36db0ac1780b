#pragma once
// Control corners that cannot belong to a map sheet, caught before the tablet is used: a latitude
// outside 0..90 or a longitude outside 0..180 (a west longitude typed with a minus sign), corners
// that do not make a quadrangle in the order NW, SW, SE, NE, or corners too far apart for one sheet
// on one grid zone. Left alone, such corners end the run at the first feature (an overflow in the
// projection) after all the work of digitizing the corners. The GIS driver refuses a corner file
// by the same rules, as digitize refuses it when it reloads one.

#include <optional>
#include <string>

#include "records/control_corners.h"

namespace mapsheet::records {

inline constexpr double max_latitude_degrees = 90;
inline constexpr double max_longitude_degrees = 180;
// The width of a grid zone; also the largest sheet there is (1:1,000,000, 4 by 6 degrees) fits.
inline constexpr double max_corner_spread_degrees = 6;

// Why a corner is refused: the screen line, and the earlier corner it conflicts with when the rule
// is about two corners (the mistake may be in that one, which can no longer be typed again).
struct CornerRefusal {
  std::string line;
  std::optional<Corner> earlier_corner;
};

// The refusal of `position` as corner `corner` when it breaks a rule, checked against the corners
// before it in the order NW, SW, SE, NE (`corners` holds them; later ones are not looked at):
// "SOUTHWEST CORNER REFUSED: IT MUST LIE SOUTH OF THE NORTHWEST CORNER". Nothing when it is plausible.
std::optional<CornerRefusal> corner_refusal(const ControlCorners& corners, Corner corner, geodesy::GeoPoint position);

// The refusal of the first implausible corner of a complete set (a reloaded corner file), if any.
std::optional<std::string> first_corner_refusal(const ControlCorners& corners);

}  // namespace mapsheet::records
