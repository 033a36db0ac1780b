// The line type an outline is drawn with, from the pen line's code.

#include "plotmap/area_posting.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "testing/failure_of.h"
#include "textio/failure.h"

namespace mapsheet::plotmap {
namespace {

TEST(line_type_of, folds_codes_beyond_six_and_takes_the_length_at_the_magnitude) {
  // Code 9 shows the two rules apart: its type folds to 3, but its length is entry 9 of the table,
  // 2, where code 3 has 1.
  const struct {
    std::int16_t code, type;
    double length;
  } cases[] = {{0, 0, 0},   {3, 3, 1},   {-2, -2, 1},  {9, 3, 2},     {6, 6, 2},    {-6, -6, 2},
               {7, 1, 0.4f}, {-7, -1, 0.4f}, {1, 1, 0.2f}, {12, 6, 3}, {-12, -6, 3}, {10, 4, 3}};
  for (const auto& c : cases) {
    const LineType line_type = line_type_of(c.code);
    EXPECT_EQ(line_type.type, c.type) << c.code;
    EXPECT_EQ(line_type.pattern_length, c.length) << c.code;
  }
  // 13 and -13 are the first codes past the table. The magnitude of -32768 is taken as an int,
  // where 32768 fits.
  for (std::int16_t code : {13, -13, 32767, -32768})
    EXPECT_FAILURE(line_type_of(code), textio::failure_codes::illegal_function_call) << code;
}

}  // namespace
}  // namespace mapsheet::plotmap
