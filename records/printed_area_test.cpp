// The printed area of a closed outline: the enclosed area of points 2 to n, in the log's picture.

#include "records/printed_area.h"

#include <gtest/gtest.h>

#include "textio/number_text.h"

namespace mapsheet::records {
namespace {

TEST(outline_area, is_the_enclosed_area_of_points_two_to_n_either_way_round) {
  // Points as {northing, easting}.
  using Points = std::vector<geodesy::GridPoint>;
  const Points square{{100, 100}, {0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
  EXPECT_DOUBLE_EQ(outline_area(square), 1.0);
  const Points backwards{{100, 100}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  EXPECT_DOUBLE_EQ(outline_area(backwards), 1.0);
  const Points triangle{{9, -5}, {1, 2}, {1, 6}, {4, 2}, {1, 2}};
  EXPECT_DOUBLE_EQ(outline_area(triangle), 6.0);
  EXPECT_EQ(outline_area(Points{{3, 3}}), 0.0);
  EXPECT_EQ(outline_area(Points{{3, 3}, {4, 4}, {4, 4}}), 0.0);
}

TEST(printed_area, prints_square_miles_rounded_up_to_the_hundredth) {
  // Rectangles of known square kilometres. The expected texts are the square kilometres /
  // 2.589988110336 (the square of the statute mile's 1.609344 km), rounded up to the hundredth:
  // rounding to the nearest would print 0.71, 2.14, 5.00, 38.61 and 0.10.
  struct Case {
    double north_km, east_km;
    const char* printed;
  };
  const Case cases[] = {
      {1, 1, "AREA =       0.39"},      // 0.386102 square miles
      {1.85, 1, "AREA =       0.72"},   // 0.714289
      {1.85, 3, "AREA =       2.15"},   // 2.142867
      {3.7, 3.5, "AREA =       5.01"},  // 5.000023
      {10, 10, "AREA =      38.62"},    // 38.610216
      {0.5, 0.52, "AREA =       0.11"}, // 0.100387
      {0, 3, "AREA =       0.00"},      // no area at all: nothing to round up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    // Points as {northing, easting}: a centre, then the outline, closed on its first point.
    const std::vector<geodesy::GridPoint> points{
        {50, 50}, {0, 0}, {c.north_km, 0}, {c.north_km, c.east_km}, {0, c.east_km}, {0, 0}};
    EXPECT_DOUBLE_EQ(outline_area(points), c.north_km * c.east_km);
    EXPECT_EQ(textio::picture_text(area_picture, printed_area(points)), c.printed);
  }
}

}  // namespace
}  // namespace mapsheet::records
