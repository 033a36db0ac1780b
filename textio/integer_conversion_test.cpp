// Doubles to 16-bit integers, rounded and truncated: 6 for every value 16 bits cannot hold.

#include "textio/integer_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testing/failure_of.h"
#include "textio/failure.h"

namespace mapsheet::textio {
namespace {

using testing::failure_of;
namespace fc = failure_codes;

// The value just below one half must give 0; adding 0.5 and truncating could round it up to 1. At
// the edges, 32767.5 becomes 32768 and is refused, while -32768.4 skips the fast path and
// std::round still brings it to -32768.
TEST(to_integer, rounds_halves_away_from_zero_within_16_bits) {
  const struct {
    double value;
    int expected;  // 0 with overflow
    bool overflow;
  } cases[] = {
      {2.5, 3, false},        {-2.5, -3, false},    {0.49999999999999994, 0, false},
      {32767.4, 32767, false}, {-32768.4, -32768, false}, {32767.5, 0, true},
      {-32768.5, 0, true},    {1e10, 0, true},      {std::nan(""), 0, true},
      {std::numeric_limits<double>::infinity(), 0, true},
  };
  for (const auto& c : cases) {
    if (c.overflow) {
      // The lambda delays the call, so that the failure is raised inside failure_of.
      EXPECT_EQ(failure_of([&] { to_integer(c.value); }), fc::overflow) << c.value;
    } else {
      EXPECT_EQ(to_integer(c.value), c.expected) << c.value;
    }
  }
}

// The fraction is cut before the range check, so -32768.999 is held as -32768, where to_integer
// would round it to -32769 and refuse it.
TEST(truncate_to_integer, goes_toward_zero_inside_sixteen_bits) {
  const struct {
    double value;
    std::int16_t expected;
  } cases[] = {{2.9, 2},         {-2.9, -2},       {-0.5, 0},          {32767.999, 32767},
               {-32768.999, -32768}, {0.0, 0},     {1e-300, 0},        {-32768.0, -32768}};
  for (const auto& c : cases) EXPECT_EQ(truncate_to_integer(c.value), c.expected) << c.value;
}

TEST(truncate_to_integer, refuses_what_sixteen_bits_cannot_hold_with_overflow) {
  // 32768 and -32769 are the nearest whole numbers outside the range on either side.
  for (double value : {32768.0, -32769.0, 1e300, std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(failure_of([value] { truncate_to_integer(value); }), failure_codes::overflow) << value;
}

}  // namespace
}  // namespace mapsheet::textio
