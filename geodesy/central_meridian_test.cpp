// Both programs' central-meridian rules, side by side as in their file: the same mean longitudes
// give different meridians where truncating and rounding part.

#include "geodesy/central_meridian.h"

#include <gtest/gtest.h>

#include <limits>

#include "testing/failure_of.h"
#include "textio/failure.h"

namespace mapsheet::geodesy {
namespace {

using testing::failure_of;

struct MeridianCase {
  double west_or_minimum;
  double east_or_maximum;
  double central_meridian;
};

TEST(digitize_central_meridian, centres_the_six_degree_zone_of_the_truncated_mean) {
  const MeridianCase cases[] = {
      {105.125, 105.0, 105},
      {108.0, 108.0, 111},  // a mean on a zone edge goes to the zone west of it
      {108.5, 107.5, 111},  // only the mean counts
      {107.99, 107.99, 105},
      {107.0, 108.0, 105},  // mean 107.5 truncates to 107 (plotmap rounds it to 108: 111)
      {101.999, 101.999, 99},
      {0.5, 0.5, 3},
      {-0.5, -0.5, 3},  // truncation toward zero: -0.5 is zone 0
      {-7.0, -7.0, -3},
      {32767.9, 32767.9, 32769},  // the largest mean a 16-bit integer holds
  };
  for (const MeridianCase& c : cases)
    EXPECT_EQ(digitize_central_meridian(c.west_or_minimum, c.east_or_maximum), c.central_meridian)
        << c.west_or_minimum << ", " << c.east_or_maximum;
}

TEST(plotmap_central_meridian, centres_the_six_degree_zone_of_the_rounded_mean) {
  const MeridianCase cases[] = {
      {105.5, 106, 105},     // m = 106, zone 17
      {107.0, 108.0, 111},   // mean 107.5 rounds up to 108, zone 18
      {107.0, 107.98, 105},  // mean 107.49 stays 107
      {101.9, 102.1, 105},   // a mean on a zone edge goes west
      {0.2, 0.4, 3},
      {-7.0, -8.0, -3},      // east longitudes truncate toward zero: not the zone centre
  };
  for (const MeridianCase& c : cases)
    EXPECT_EQ(plotmap_central_meridian(c.west_or_minimum, c.east_or_maximum), c.central_meridian)
        << c.west_or_minimum << " " << c.east_or_maximum;
}

TEST(central_meridian, a_mean_no_sixteen_bit_integer_holds_is_an_overflow_in_both_rules) {
  for (double longitude : {32768.0, -32769.0, 40000.0, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(failure_of([longitude] { digitize_central_meridian(longitude, longitude); }),
              textio::failure_codes::overflow) << longitude;
    EXPECT_EQ(failure_of([longitude] { plotmap_central_meridian(longitude, longitude); }),
              textio::failure_codes::overflow) << longitude;
  }
}

}  // namespace
}  // namespace mapsheet::geodesy
