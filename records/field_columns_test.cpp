// A record column read as a number: the digit run in place and the general reader give the same.

#include "records/field_columns.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace mapsheet::records {
namespace {

TEST(column_number, reads_as_the_general_reader_whether_in_place_or_not) {
  const struct {
    const char* field;
    FieldColumns columns;
    double expected;
  } cases[] = {
      {"38 32 54.550N077 24 44.675W", {7, 6}, 54.55},  // in place
      {"38 32 54.550N077 24 44.675W", {14, 3}, 77},
      {" 5 32 54.550N", {1, 2}, 5},                     // a blank for the leading zero
      {"38 32 54.5", {7, 6}, 54.5},                     // cut short: the columns that exist
      {"38 32", {7, 6}, 0},                             // past the end
      {"38 -2 54.550", {4, 2}, -2},                     // a sign: the general reader
      {"38 32 5E1", {7, 3}, 50},                        // an exponent: the general reader
      {"38 3N 54.550", {4, 2}, 3},                      // stops at a letter
      {"38    54.550", {4, 2}, 0},                      // blanks alone
      {"", {1, 2}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("field \"") + c.field + "\" at " + std::to_string(c.columns.first));
    EXPECT_EQ(column_number(c.field, c.columns), c.expected);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(column_number(c.field, c.columns)),
              std::bit_cast<std::uint64_t>(general_column_number(c.field, c.columns)));
  }
}

}  // namespace
}  // namespace mapsheet::records
