#include "records/printed_area.h"

#include <cmath>

namespace mapsheet::records {

double outline_area(const std::vector<geodesy::GridPoint>& points) {
  double sum = 0;
  // Trapezoids under each edge of the outline from point 2 to point n (indexes 1 to n-1), easting
  // across and northing up.
  for (std::size_t i = 1; i + 1 < points.size(); ++i)
    sum = sum + (points[i + 1].easting - points[i].easting) * (points[i].northing + points[i + 1].northing);
  return std::fabs(sum * 0.5);
}

double printed_area(const std::vector<geodesy::GridPoint>& points) {
  return outline_area(points) * square_miles_per_square_km + area_rounding_offset;
}

}  // namespace mapsheet::records
