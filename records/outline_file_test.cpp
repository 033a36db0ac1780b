// The outline file's identifier and end-of-data lines.

#include "records/outline_file.h"

#include <gtest/gtest.h>

namespace mapsheet::records {
namespace {

TEST(outline_lines, are_told_apart_by_their_first_characters) {
  EXPECT_TRUE(is_end_of_data("EOD"));
  EXPECT_TRUE(is_end_of_data("EODX"));
  EXPECT_FALSE(is_end_of_data("EO"));
  EXPECT_FALSE(is_end_of_data(" EOD"));
  EXPECT_TRUE(is_identifier_line("12345", "12345"));
  EXPECT_TRUE(is_identifier_line("12345 extra", "12345"));
  EXPECT_FALSE(is_identifier_line("1234", "12345"));
  EXPECT_FALSE(is_identifier_line("38 30 00.000N077 15 00.000W", "12345"));
}

TEST(format_identifier_line, holds_exactly_the_identifier_columns) {
  EXPECT_EQ(format_identifier_line("12345"), "12345");
  EXPECT_EQ(format_identifier_line("12"), "12   ");
  EXPECT_EQ(format_identifier_line("1234567"), "12345");
}

}  // namespace
}  // namespace mapsheet::records
