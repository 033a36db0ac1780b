#include "geodesy/central_meridian.h"

#include <gtest/gtest.h>

#include <limits>

#include "textio/failure.h"

namespace mapsheet::geodesy {
namespace {

struct MeridianCase {
  double sw_longitude;
  double ne_longitude;
  double central_meridian;
};

TEST(choose_central_meridian, centres_the_six_degree_zone_of_the_mean_longitude) {
  const MeridianCase cases[] = {
      {105.125, 105.0, 105},
      {108.0, 108.0, 111},  // a mean on a zone edge goes to the zone west of it
      {108.5, 107.5, 111},  // only the mean counts
      {107.99, 107.99, 105},
      {101.999, 101.999, 99},
      {0.5, 0.5, 3},
      {-0.5, -0.5, 3},  // truncation toward zero: -0.5 is zone 0
      {-7.0, -7.0, -3},
      {32767.9, 32767.9, 32769},  // the largest mean a 16-bit integer holds
  };
  for (const MeridianCase& c : cases)
    EXPECT_EQ(choose_central_meridian(c.sw_longitude, c.ne_longitude), c.central_meridian)
        << c.sw_longitude << ", " << c.ne_longitude;
}

TEST(choose_central_meridian, a_mean_beyond_sixteen_bits_is_an_overflow) {
  for (double longitude : {32768.0, -32769.0, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
    try {
      choose_central_meridian(longitude, longitude);
      ADD_FAILURE() << longitude << " was accepted";
    } catch (const textio::UntrappedFailure& failure) {
      EXPECT_EQ(failure.code, textio::failure_codes::overflow) << longitude;
    }
  }
}

}  // namespace
}  // namespace mapsheet::geodesy
