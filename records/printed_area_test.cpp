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

TEST(area_picture, prints_square_miles_rounded_up_as_the_log_always_has) {
  EXPECT_EQ(textio::picture_text(area_picture, 1.0 * square_miles_per_square_km + area_rounding_offset),
            "AREA =       0.39");
  EXPECT_EQ(textio::picture_text(area_picture, 0.0 * square_miles_per_square_km + area_rounding_offset),
            "AREA =       0.00");
}

}  // namespace
}  // namespace mapsheet::records
