// The record line: splitting degrees, digit fields, the 32 columns, and reading outline lines back.

#include "digitize/record_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testing/failure_of.h"
#include "textio/failure.h"

namespace mapsheet::digitize {
namespace {

// Each blank shown as "." in the expected texts, so the columns can be counted.
std::string dots(std::string text) {
  for (char& c : text)
    if (c == ' ') c = '.';
  return text;
}

using testing::failure_of;

TEST(digit_field, pads_with_zeros_and_keeps_the_last_digits) {
  struct Case {
    std::int16_t n;
    int width;
    const char* expected;
  };
  // The negative rows show that the sign is just another character of the text: -5 keeps it in
  // width 2, -11 loses it in width 2 and keeps it in width 3. The row for -32768 covers the
  // six-character text, which is cut to five before the last three are taken.
  const Case cases[] = {
      {7, 2, "07"},   {7, 3, "007"},  {0, 2, "00"},   {0, 3, "000"},  {123, 2, "23"},
      {123, 3, "123"}, {59, 2, "59"},  {999, 3, "999"}, {-5, 2, "-5"},  {-5, 3, "0-5"},
      {-11, 2, "11"}, {-11, 3, "-11"}, {-32768, 3, "768"}, {32767, 5, "32767"},
  };
  for (const Case& c : cases) EXPECT_EQ(digit_field(c.n, c.width), c.expected) << c.n << " width " << c.width;
}

TEST(digit_field, refuses_widths_outside_the_field) {
  // 0 and 6 are the nearest widths on either side of the accepted 1 to 5.
  EXPECT_EQ(failure_of([] { digit_field(7, 0); }), textio::failure_codes::illegal_function_call);
  EXPECT_EQ(failure_of([] { digit_field(7, 6); }), textio::failure_codes::illegal_function_call);
}

TEST(split_dms, truncates_each_part_and_keeps_its_sign) {
  struct Case {
    double degrees;
    std::int16_t whole_degrees, minutes;
    double seconds;
  };
  // In the row for -0.25 the degrees come out as 0, which has no sign, so the minus shows in the
  // minutes alone.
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
      // Minute 60 starts from the next whole degree, so the values just below it put both the
      // seconds and the minutes close to 60.
      double v = degrees + minute / 60.0;
      for (int step = 0; step < 4; ++step) {
        // Since v is positive, stepping toward zero gives the next smaller double; the four steps
        // try four neighbouring values below the boundary.
        v = std::nextafter(v, 0.0);
        const DmsParts parts = split_dms(v);
        EXPECT_LT(parts.seconds, 60) << v;
        EXPECT_LT(parts.minutes, 60) << v;
        // A negative remainder would mean the minutes had been taken one too high, which the two
        // upper bounds alone would not notice.
        EXPECT_GE(parts.seconds, 0) << v;
      }
    }
}

TEST(carry_dms, carries_sixty_seconds_then_sixty_minutes) {
  struct Case {
    DmsParts raw, expected;
  };
  // The third row needs the minutes carry without a seconds carry, the fourth stays just under the
  // limit, and the last shows that negative parts pass through unchanged.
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
  // The overflow is reached through both carries: 60 seconds make the minutes 60, and these push
  // the degrees to 32768, one past the 16-bit limit.
  EXPECT_EQ(failure_of([] { carry_dms({32767, 59, 60.0}); }), textio::failure_codes::overflow);
}

TEST(split_dms, refuses_degrees_beyond_the_integer_range) {
  // Infinity passes the NaN test and is caught by the range test, hence the same code as 40000;
  // NaN has a code of its own.
  EXPECT_EQ(failure_of([] { split_dms(40000); }), textio::failure_codes::overflow);
  EXPECT_EQ(failure_of([] { split_dms(INFINITY); }), textio::failure_codes::overflow);
  EXPECT_EQ(failure_of([] { split_dms(NAN); }), textio::failure_codes::illegal_function_call);
}

TEST(seconds_fields, truncates_to_the_thousandth) {
  struct Case {
    double seconds;
    std::int16_t whole, thousandths;
  };
  // For 12.3456 the thousandths are 12345.6 less 12000, or 345.6, cut to 345. For 0.0009 the
  // product is 0.9, which truncates to 0.
  const Case cases[] = {{59.9996, 59, 999}, {0, 0, 0}, {30, 30, 0}, {12.3456, 12, 345}, {0.0009, 0, 0}};
  for (const Case& c : cases) {
    const SecondsFields fields = seconds_fields(c.seconds);
    EXPECT_EQ(fields.whole, c.whole) << c.seconds;
    EXPECT_EQ(fields.thousandths, c.thousandths) << c.seconds;
  }
}

TEST(format_record_line, fills_the_thirty_two_columns) {
  struct Case {
    const char* identifier;
    double latitude, longitude;
    const char* expected;  // blanks shown as "."
  };
  // 10 degrees, 59 minutes and 59.9996 seconds: rounding to thousandths would give 60.000 in the
  // seconds field, whereas truncation must leave 59.999. The distance of 0.0004 seconds from the
  // full degree is far larger than the error of a double at this size.
  const double just_below_a_minute = 10 + 59.0 / 60 + 59.9996 / 3600;
  const Case cases[] = {
      {"12345", 38.5, 77.25, "1234538.30.00.000N077.15.00.000W"},
      {"     ", 38.5, 77.25, ".....38.30.00.000N077.15.00.000W"},
      {"     ", 45.25, 120.125, ".....45.15.00.000N120.07.30.000W"},
      {"     ", 0.5, 7.5, ".....00.30.00.000N007.30.00.000W"},
      {"00001", just_below_a_minute, just_below_a_minute, "0000110.59.59.999N010.59.59.999W"},
      {"ab", 40, 105, "ab...40.00.00.000N105.00.00.000W"},      // short identifier padded
      {"1234567", 40, 105, "1234540.00.00.000N105.00.00.000W"},  // long identifier cut
  };
  for (const Case& c : cases) {
    const std::string line = format_record_line(c.identifier, c.latitude, c.longitude);
    // The length is checked apart from the text, which ties record_line_length to what is really
    // written.
    EXPECT_EQ(line.size(), record_line_length);
    EXPECT_EQ(dots(line), c.expected) << c.latitude << " " << c.longitude;
  }
}

TEST(read_outline_position, reads_an_outline_line_without_its_leading_blanks) {
  // Counting from 1, the latitude seconds start at column 7 and the longitude degrees at column
  // 14, directly after the "N".
  const std::string field = "38 53 23.500N077 02 07.250W";
  EXPECT_EQ(field_columns(field, outline_latitude_seconds), "23.500");
  EXPECT_EQ(field_columns(field, outline_longitude_degrees), "077");
  const OutlinePosition position = read_outline_position(field);
  // Written in the same order of operations as dms_to_degrees, so that both sides round alike.
  EXPECT_DOUBLE_EQ(position.latitude, (53.0 / 60 + 23.5 / 3600) + 38);
  EXPECT_DOUBLE_EQ(position.longitude, (2.0 / 60 + 7.25 / 3600) + 77);
}

TEST(read_outline_position, gives_back_what_was_written_to_the_thousandth_second) {
  // A degree has 3600 times 1000 thousandths of a second. Truncation drops less than one of them,
  // so this is the largest loss to expect on a round trip.
  constexpr double thousandth_second = 1.0 / 3600000;
  const double positions[][2] = {
      {38.889861, 77.035347}, {40.0, 105.0}, {45.25, 120.125}, {0.5, 7.5}, {89.9999999, 179.9999999}};
  for (const auto& p : positions) {
    const std::string line = format_record_line(blank_identifier, p[0], p[1]);
    // Cutting off the five identifier columns stands in for a reader that drops the leading
    // blanks; without it each column run would be read five places too early.
    const OutlinePosition back = read_outline_position(line.substr(record_identifier_columns));
    EXPECT_NEAR(back.latitude, p[0], thousandth_second) << line;
    EXPECT_NEAR(back.longitude, p[1], thousandth_second) << line;
    // Holds because these positions are positive; truncating toward zero would raise a negative
    // one.
    EXPECT_LE(back.latitude, p[0]) << "truncated, never rounded up: " << line;
  }
}

TEST(read_outline_position, takes_missing_columns_as_zero) {
  struct Case {
    const char* field;
    double latitude, longitude;
  };
  // The third row ends right after the longitude degrees, so its minutes and seconds count as 0.
  // "EOD" reads as position 0, 0 without a failure, so a caller has to test is_end_of_data before
  // it trusts the numbers.
  const Case cases[] = {
      {"", 0, 0},
      {"40 30", 40.5, 0},
      {"40 30 00.000N105", 40.5, 105},
      {"EOD", 0, 0},
  };
  for (const Case& c : cases) {
    const OutlinePosition position = read_outline_position(c.field);
    EXPECT_DOUBLE_EQ(position.latitude, c.latitude) << c.field;
    EXPECT_DOUBLE_EQ(position.longitude, c.longitude) << c.field;
  }
}

TEST(outline_lines, are_told_apart_by_their_first_characters) {
  EXPECT_TRUE(is_end_of_data("EOD"));
  EXPECT_TRUE(is_end_of_data("EODX"));
  EXPECT_FALSE(is_end_of_data("EO"));
  // The comparison starts at the first character and skips no blanks.
  EXPECT_FALSE(is_end_of_data(" EOD"));
  EXPECT_TRUE(is_identifier_line("12345", "12345"));
  EXPECT_TRUE(is_identifier_line("12345 extra", "12345"));
  // A field that is merely the start of the identifier does not match, since the shorter text is
  // not padded.
  EXPECT_FALSE(is_identifier_line("1234", "12345"));
  EXPECT_FALSE(is_identifier_line("38 30 00.000N077 15 00.000W", "12345"));
}

TEST(dms_to_degrees, adds_minutes_and_seconds_before_the_degrees) {
  // Minutes above 59 are accepted and simply add up: 75 / 60 is 1.25.
  EXPECT_DOUBLE_EQ(dms_to_degrees(10, 75, 0), 11.25);
  EXPECT_DOUBLE_EQ(dms_to_degrees(77, 0, 90), 77.025);
  // Positive minutes move a negative degree value toward zero: -12 plus 0.5 is -11.5. Parts from
  // split_dms carry the sign in the minutes too, so they add up correctly.
  EXPECT_DOUBLE_EQ(dms_to_degrees(-12, 30, 0), -11.5);
}

}  // namespace
}  // namespace mapsheet::digitize
