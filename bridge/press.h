#pragma once
// A key press as digitize reads it from a tablet: the key, and the position in counts of 1/1000
// inch (X to the right, Y away from the operator), and its text on the port.

#include <optional>
#include <string>

namespace mapsheet::bridge {

// The counts of a report have five digits.
inline constexpr long largest_report_count = 99'999;

struct Press {
  char key = '0';
  long x = 0;  // 1/1000 inch
  long y = 0;  // 1/1000 inch
};

// The report digitize reads for `press`: the key, the X count in five digits, a comma, the Y count
// in five digits, then CR ("105000,06000\r"). No value when a count is outside 0..99999, which a
// report cannot carry without shifting its fields.
std::optional<std::string> report_text(const Press& press);

// A tablet's reading in its own units at `units_per_inch`, as counts of 1/1000 inch, rounded to the
// nearest count (a reading far outside any report, or not a number, stays outside it).
long thousandths_of_inch(double units, double units_per_inch);

}  // namespace mapsheet::bridge
