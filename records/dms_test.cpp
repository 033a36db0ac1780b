// Degrees, minutes and seconds: splitting by truncation with its carries, the seconds fields, the sum.

#include "records/dms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testing/failure_of.h"
#include "textio/failure.h"

namespace mapsheet::records {
namespace {

using testing::failure_of;

TEST(split_dms, truncates_each_part_and_keeps_its_sign) {
  struct Case {
    double degrees;
    std::int16_t whole_degrees, minutes;
    double seconds;
  };
  const Case cases[] = {
      {38.5, 38, 30, 0},     {77.25, 77, 15, 0},   {120.125, 120, 7, 30}, {0.5, 0, 30, 0},
      {-11.5, -11, -30, 0},  {-0.25, 0, -15, 0},   {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const DmsParts parts = split_dms(c.degrees);
    EXPECT_EQ(parts.degrees, c.whole_degrees) << c.degrees;
    EXPECT_EQ(parts.minutes, c.minutes) << c.degrees;
    EXPECT_NEAR(parts.seconds, c.seconds, 1e-9) << c.degrees;
  }
}

TEST(split_dms, never_leaves_sixty_seconds_or_minutes_just_below_a_whole_minute) {
  // The values closest below whole minutes are where a product can round up to 60.
  for (int degrees = 0; degrees < 180; degrees += 7)
    for (int minute = 1; minute <= 60; ++minute) {
      double v = degrees + minute / 60.0;
      for (int step = 0; step < 4; ++step) {
        v = std::nextafter(v, 0.0);
        const DmsParts parts = split_dms(v);
        EXPECT_LT(parts.seconds, 60) << v;
        EXPECT_LT(parts.minutes, 60) << v;
        EXPECT_GE(parts.seconds, 0) << v;
      }
    }
}

TEST(split_dms, refuses_degrees_no_sixteen_bit_integer_holds) {
  EXPECT_EQ(failure_of([] { split_dms(40000); }), textio::failure_codes::overflow);
  EXPECT_EQ(failure_of([] { split_dms(INFINITY); }), textio::failure_codes::overflow);
  EXPECT_EQ(failure_of([] { split_dms(NAN); }), textio::failure_codes::overflow);  // no 16-bit integer holds it
}

TEST(carry_dms, carries_sixty_seconds_then_sixty_minutes) {
  struct Case {
    DmsParts raw, expected;
  };
  const Case cases[] = {
      {{10, 30, 60.0}, {10, 31, 0.0}},
      {{10, 59, 60.0}, {11, 0, 0.0}},  // both carries in turn
      {{10, 60, 5.0}, {11, 0, 5.0}},
      {{10, 59, 59.999}, {10, 59, 59.999}},
      {{-11, -30, 0.0}, {-11, -30, 0.0}},
  };
  for (const Case& c : cases) {
    const DmsParts got = carry_dms(c.raw);
    EXPECT_EQ(got.degrees, c.expected.degrees);
    EXPECT_EQ(got.minutes, c.expected.minutes);
    EXPECT_DOUBLE_EQ(got.seconds, c.expected.seconds);
  }
  EXPECT_EQ(failure_of([] { carry_dms({32767, 59, 60.0}); }), textio::failure_codes::overflow);
}

TEST(seconds_fields, truncates_to_the_thousandth) {
  struct Case {
    double seconds;
    std::int16_t whole, thousandths;
  };
  const Case cases[] = {{59.9996, 59, 999}, {0, 0, 0}, {30, 30, 0}, {12.3456, 12, 345}, {0.0009, 0, 0}};
  for (const Case& c : cases) {
    const SecondsFields fields = seconds_fields(c.seconds);
    EXPECT_EQ(fields.whole, c.whole) << c.seconds;
    EXPECT_EQ(fields.thousandths, c.thousandths) << c.seconds;
  }
}

TEST(dms_to_degrees, adds_minutes_and_seconds_before_the_degrees) {
  // Inputs whose sums in another order (degrees first, seconds before minutes, or all in seconds)
  // come out one unit in the last place away; the expected values are the doubles the files have
  // always been read as, written in their shortest exact form.
  struct Case {
    double degrees, minutes, seconds;
    double expected;  // (minutes / 60 + seconds / 3600) + degrees
  };
  const Case cases[] = {
      {40, 1, 30.25, 40.02506944444445},     // (40 + 1/60) + 30.25/3600 gives 40.02506944444444
      {40, 2, 30.25, 40.04173611111111},     // degrees first: 40.041736111111106
      {105, 33, 0.999, 105.5502775},         // every other order: 105.55027749999999
      {105, 18, 0.999, 105.30027749999999},  // all in seconds, (18 * 60 + 0.999) / 3600: 105.3002775
      {-12, 49, 0.999, -11.183055833333333}, // each part keeps its sign; others: -11.183055833333334
      {10, 75, 0, 11.25},
      {77, 0, 90, 77.025},
      {-12, 30, 0, -11.5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dms_to_degrees(c.degrees, c.minutes, c.seconds), c.expected)
        << c.degrees << " " << c.minutes << " " << c.seconds;
}

}  // namespace
}  // namespace mapsheet::records
