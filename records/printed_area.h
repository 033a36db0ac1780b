#pragma once
// The area of a closed outline as digitize prints it in the printer log ("AREA = #######.##",
// square miles), from the grid positions of the feature's points.

#include <string_view>
#include <vector>

#include "geodesy/grid_projection.h"

namespace mapsheet::records {

inline constexpr std::string_view area_picture = "AREA = #######.##";
inline constexpr double square_miles_per_square_km = 0.3861021600832838;
// 0.005 taken in single precision, as the printed areas have always been rounded up by.
inline constexpr double area_rounding_offset = 0.004999999888241291;

// Area (square km) enclosed by points 2 to n of a feature's grid positions; the first point (the
// centre) takes no part. Zero for fewer than three points. The result does not depend on the direction.
double outline_area(const std::vector<geodesy::GridPoint>& points);

// The value the area picture is filled with: outline_area in square miles plus the rounding offset.
double printed_area(const std::vector<geodesy::GridPoint>& points);

}  // namespace mapsheet::records
