#include "bridge/press.h"

#include <cmath>
#include <cstdio>

namespace mapsheet::bridge {

std::optional<std::string> report_text(const Press& press) {
  if (press.x < 0 || press.x > largest_report_count || press.y < 0 || press.y > largest_report_count)
    return std::nullopt;
  char text[16];
  std::snprintf(text, sizeof text, "%c%05ld,%05ld\r", press.key, press.x, press.y);
  return std::string(text);
}

long thousandths_of_inch(double units, double units_per_inch) {
  return std::lround(units * 1000.0 / units_per_inch);
}

}  // namespace mapsheet::bridge
