#pragma once
// The four control corners of a map sheet, in the order the corner file holds them and digitize
// asks for them: NW, SW, SE, NE.

#include <array>
#include <string_view>

#include "geodesy/grid_projection.h"

namespace mapsheet::records {

// The control corners, always in the order NW, SW, SE, NE.
enum Corner { northwest, southwest, southeast, northeast };
inline constexpr int corner_count = 4;
// The corners' names on the screen and the printer log.
inline constexpr std::array<std::string_view, corner_count> corner_names{"NORTHWEST", "SOUTHWEST", "SOUTHEAST",
                                                                         "NORTHEAST"};

// Latitude (degrees north) and longitude (degrees west) of the four control corners, NW, SW, SE, NE.
using ControlCorners = std::array<geodesy::GeoPoint, corner_count>;

}  // namespace mapsheet::records
