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
  const double thousandths = units * 1000.0 / units_per_inch;
  // Far outside any report: kept outside it without a conversion that cannot hold the value.
  constexpr double far_outside = 1e12;
  if (!(std::fabs(thousandths) < far_outside)) return thousandths < 0 ? -1 : largest_report_count + 1;
  return std::lround(thousandths);
}

}  // namespace mapsheet::bridge
