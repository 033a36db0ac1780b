// plotmap's point-record line: its columns read back, and lines written in its layout.

#include "records/point_record.h"

#include <gtest/gtest.h>

#include <string>

#include "records/record_line.h"

namespace mapsheet::records {
namespace {

TEST(parse_point_record, reads_each_column_run_and_gives_zero_past_the_end) {
  const struct {
    const char* line;
    PointRecord expected;
  } cases[] = {
      {"12345 38 30 00.000  077 15 00.000  A", {"12345", 38.5, 77.25, "A"}},
      {"04521 38 30 36.000  077 15 00.000  W  EXTRA", {"04521", 38.51, 77.25, "W"}},
      // Short: no feature code; the longitude's seconds are past the end.
      {"30405 38 35 00.000  077 15", {"30405", 38 + 35.0 / 60, 77.25, ""}},
      {"123", {"123", 0, 0, ""}},
      // Blanks inside a column are skipped; a column without digits reads as 0.
      {"11111 38 30 3 0.00  077 XX 00.000  A", {"11111", (30.0 / 60 + 30.0 / 3600) + 38, 77, "A"}},
  };
  for (const auto& c : cases) {
    const PointRecord record = parse_point_record(c.line);
    EXPECT_EQ(record.identifier, c.expected.identifier) << c.line;
    EXPECT_DOUBLE_EQ(record.latitude, c.expected.latitude) << c.line;
    EXPECT_DOUBLE_EQ(record.longitude, c.expected.longitude) << c.line;
    EXPECT_EQ(record.feature_code, c.expected.feature_code) << c.line;
  }
}

TEST(format_point_record, fills_the_columns_the_reader_takes) {
  const double just_below_a_minute = 10 + 59.0 / 60 + 59.9996 / 3600;
  const struct {
    const char* identifier;
    double latitude, longitude;
    const char* code;
    const char* expected;
  } cases[] = {
      {"12345", 38.5, 77.25, "A", "12345 38 30 00.000  077 15 00.000  A"},
      {"30003", 38.528678, 77.282790, "", "30003 38 31 43.240  077 16 58.044"},
      {"10001", 38.6, 77.25, " ", "10001 38 36 00.000  077 15 00.000   "},
      {"7", 45.25, 120.125, "WX", "7     45 15 00.000  120 07 30.000  W"},
      {"1234567", just_below_a_minute, just_below_a_minute, "S", "12345 10 59 59.999  010 59 59.999  S"},
  };
  for (const auto& c : cases) {
    const std::string line = format_point_record(c.identifier, c.latitude, c.longitude, c.code);
    EXPECT_EQ(line, c.expected);
    const PointRecord back = parse_point_record(line);
    EXPECT_NEAR(back.latitude, c.latitude, 1.0 / 3600000) << line;
    EXPECT_NEAR(back.longitude, c.longitude, 1.0 / 3600000) << line;
  }
}

TEST(format_point_record, puts_angles_where_the_record_line_has_them_one_and_two_columns_further_right) {
  const std::string record_line = format_record_line("12345", 38.889861, 77.035347);
  const std::string point_record = format_point_record("12345", 38.889861, 77.035347, "A");
  EXPECT_EQ(point_record.substr(6, 12), record_line.substr(5, 12));
  EXPECT_EQ(point_record.substr(20, 13), record_line.substr(18, 13));
}

}  // namespace
}  // namespace mapsheet::records
