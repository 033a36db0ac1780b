#pragma once
// A run of columns of a record, and taking it out of a record's text. The record layouts
// (record_line.h, point_record.h) name their fields as such runs.

#include <cstddef>
#include <string_view>

#include "textio/number_digit_run.h"

namespace mapsheet::records {

// A run of columns of a field, counted from 1.
struct FieldColumns {
  std::size_t first;
  std::size_t width;
};

// The columns of `field` that exist: columns past its end are left off, so a short field gives a
// shorter or empty text. Never fails.
std::string_view field_columns(std::string_view field, FieldColumns columns);

// column_number by the general number reader alone.
double general_column_number(std::string_view field, FieldColumns columns);

// The column run read with the number rules as a double: blanks inside skipped, no digits (or
// columns past the end of the field) give 0. Raises 6 "Overflow" for a number beyond a double.
// Inline, as six of them are read for every position: a whole run of digits, blanks and a point,
// the usual record column, is read by the digit run in place, anything else by the general reader.
inline double column_number(std::string_view field, FieldColumns columns) {
  if (columns.first >= 1 && columns.first - 1 + columns.width <= field.size()) {
    const char* const run = field.data() + (columns.first - 1);
    double value = 0;
    if (textio::read_digit_run(run, run + columns.width, value)) return value;
  }
  return general_column_number(field, columns);
}

// Layout patterns: "9" stands for a digit, "?" for any character, every other character for itself.
// The first column (from 1) of `field` that breaks `pattern`, a field shorter than the pattern
// breaking it at the column after its end; 0 when the field follows the pattern in every column
// the pattern has (columns after them are not examined).
std::size_t first_column_off_pattern(std::string_view field, std::string_view pattern);

}  // namespace mapsheet::records
