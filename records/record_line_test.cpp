// The record line: digit fields, the 32 columns, and reading outline lines back.

#include "records/record_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>
#include <string>

#include "records/dms.h"
#include "testing/failure_of.h"
#include "textio/failure.h"

namespace mapsheet::records {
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
  // The number stands in a field of five columns before the last ones are taken: -5 becomes
  // "000-5", which gives "0-5" in width 3 and "-5" in width 2, while "00-11" in width 2 loses its
  // sign. The six characters of -32768 are first cut to "32768", so width 3 gives "768".
  const Case cases[] = {
      {7, 2, "07"},   {7, 3, "007"},  {0, 2, "00"},   {0, 3, "000"},  {123, 2, "23"},
      {123, 3, "123"}, {59, 2, "59"},  {999, 3, "999"}, {-5, 2, "-5"},  {-5, 3, "0-5"},
      {-11, 2, "11"}, {-11, 3, "-11"}, {-32768, 3, "768"}, {32767, 5, "32767"},
  };
  for (const Case& c : cases) EXPECT_EQ(digit_field(c.n, c.width), c.expected) << c.n << " width " << c.width;
}

TEST(digit_field, refuses_widths_outside_the_field) {
  // Widths 0 and 6 are the nearest ones outside 1..5, so a bound moved by one shows here.
  EXPECT_EQ(failure_of([] { digit_field(7, 0); }), textio::failure_codes::illegal_function_call);
  EXPECT_EQ(failure_of([] { digit_field(7, 6); }), textio::failure_codes::illegal_function_call);
}

TEST(format_record_line, fills_the_thirty_two_columns) {
  struct Case {
    const char* identifier;
    double latitude, longitude;
    const char* expected;  // blanks shown as "."
  };
  // 59.9996 seconds has to be cut to 59.999. Rounded to thousandths it would be 60.000, which
  // would need a carry into the minutes.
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
    EXPECT_EQ(line.size(), record_line_length);
    EXPECT_EQ(dots(line), c.expected) << c.latitude << " " << c.longitude;
  }
}

TEST(read_outline_position, reads_an_outline_line_without_its_leading_blanks) {
  const std::string field = "38 53 23.500N077 02 07.250W";
  // With the blanks gone the latitude starts in column 1 and "N" stands in column 13, so the
  // seconds begin at 7 and the longitude at 14. These two checks come first to tell a wrong column
  // constant from wrong arithmetic.
  EXPECT_EQ(field_columns(field, outline_latitude_seconds), "23.500");
  EXPECT_EQ(field_columns(field, outline_longitude_degrees), "077");
  const OutlinePosition position = read_outline_position(field);
  EXPECT_DOUBLE_EQ(position.latitude, (53.0 / 60 + 23.5 / 3600) + 38);
  EXPECT_DOUBLE_EQ(position.longitude, (2.0 / 60 + 7.25 / 3600) + 77);
}

TEST(read_outline_position, sums_the_fields_as_every_reader_of_a_position_does) {
  // Fields whose sum in another order gives another double (see dms_to_degrees): a reader that
  // summed its own way would place the point one unit in the last place off.
  const OutlinePosition position = read_outline_position("40 01 30.250N105 33 00.999W");
  // Compared exactly, because EXPECT_DOUBLE_EQ accepts up to four units in the last place and
  // would let another order of summing through.
  EXPECT_EQ(position.latitude, 40.02506944444445);
  EXPECT_EQ(position.longitude, 105.5502775);
}

TEST(read_outline_position, gives_back_what_was_written_to_the_thousandth_second) {
  // The most that cutting to thousandths of a second can take away, in degrees: 1 / (3600 * 1000).
  constexpr double thousandth_second = 1.0 / 3600000;
  const double positions[][2] = {
      {38.889861, 77.035347}, {40.0, 105.0}, {45.25, 120.125}, {0.5, 7.5}, {89.9999999, 179.9999999}};
  for (const auto& p : positions) {
    const std::string line = format_record_line(blank_identifier, p[0], p[1]);
    const OutlinePosition back = read_outline_position(line.substr(identifier_length));
    EXPECT_NEAR(back.latitude, p[0], thousandth_second) << line;
    EXPECT_NEAR(back.longitude, p[1], thousandth_second) << line;
    EXPECT_LE(back.latitude, p[0]) << "truncated, never rounded up: " << line;
  }
}

// Each column by the general number reader, then summed: the reading every faster road must match.
OutlinePosition position_by_general_reader(std::string_view field) {
  // read_outline_position falls back on column_number, so the expected values are taken from
  // general_column_number instead of the call under test.
  const auto column = [field](FieldColumns columns) { return general_column_number(field, columns); };
  return {dms_to_degrees(column(outline_latitude_degrees), column(outline_latitude_minutes),
                         column(outline_latitude_seconds)),
          dms_to_degrees(column(outline_longitude_degrees), column(outline_longitude_minutes),
                         column(outline_longitude_seconds))};
}

// Lines as written are read from their digits at once; lines that differ anywhere in a column
// (a blank, a sign, a comma for the point, a short line) column by column. Both give the general
// reader's doubles, bit for bit.
TEST(read_outline_position, reads_every_field_as_the_general_reader_does) {
  std::mt19937_64 random(20261224);
  std::uniform_int_distribution<int> character(0, 11);  // a digit, or a blank or a point
  std::vector<std::string> fields = {"38 53 23.500N077 02 07.250W", "38 53 23 500N077 02 07.250W",
                                     "38 53 23.500N077 02 07,250W", "-8 53 23.500N077 02 07.250W",
                                     "38 53 23.5  N077 02 07.250W", "38 53 23.500N077 02 07.25",
                                     "99 99 99.999N999 99 99.999W", "00 00 00.000N000 00 00.000W"};
  std::uniform_real_distribution<double> latitude(0, 90), longitude(0, 180);
  for (int i = 0; i < 20000; ++i) {
    std::string field = format_record_line(blank_identifier, latitude(random), longitude(random)).substr(identifier_length);
    fields.push_back(field);
    // The changed column moves on with i and comes round after 27 characters, so each column, "N"
    // and "W" included, is hit about 740 times. The character drawn may equal the one it replaces,
    // and the line then stays as written.
    field[static_cast<std::size_t>(i) % field.size()] = "0123456789 ."[character(random)];
    fields.push_back(field);
  }
  for (const std::string& field : fields) {
    const OutlinePosition expected = position_by_general_reader(field);
    const OutlinePosition got = read_outline_position(field);
    ASSERT_EQ(got.latitude, expected.latitude) << field;
    ASSERT_EQ(got.longitude, expected.longitude) << field;
  }
}

TEST(read_outline_position, takes_missing_columns_as_zero) {
  struct Case {
    const char* field;
    double latitude, longitude;
  };
  // These texts are shorter than the pattern's 27 columns, so they are read column by column: "40
  // 30" gives 40 + 30 / 60 = 40.5, and the letters of "EOD" count as 0.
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

TEST(record_line_pattern, holds_every_line_format_record_line_writes_and_tells_the_first_column_off_it) {
  // A result of 0 means the whole text fits; otherwise it is the first wrong column, counted from
  // 1. A text that ends early is off just after its last character: 25 characters give 26, the
  // empty text 1. The "?" columns take digits here and blanks in the next check.
  EXPECT_EQ(first_column_off_pattern(format_record_line("12345", 38.5, 77.25), record_line_pattern), 0u);
  EXPECT_EQ(first_column_off_pattern(format_record_line(blank_identifier, 0.5, 179.99), record_line_pattern), 0u);
  const std::string outline = format_record_line(blank_identifier, 45.25, 120.125).substr(identifier_length);
  EXPECT_EQ(first_column_off_pattern(outline, outline_field_pattern), 0u);
  EXPECT_EQ(first_column_off_pattern("38 30 00.000N077 15 00.00", outline_field_pattern), 26u);  // short
  EXPECT_EQ(first_column_off_pattern("38 3X 00.000N077 15 00.000W", outline_field_pattern), 5u);
  EXPECT_EQ(first_column_off_pattern("38 30 00.000S077 15 00.000W", outline_field_pattern), 13u);
  EXPECT_EQ(first_column_off_pattern("", outline_field_pattern), 1u);
}

}  // namespace
}  // namespace mapsheet::records
