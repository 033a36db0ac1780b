#include "screen/tablet_counts.h"

#include <cmath>
#include <cstdio>

namespace mapsheet::screen {

std::optional<TabletCounts> counts_at(const ScanGeometry& scan, double x, double y) {
  const double count_x = std::round(x * counts_per_inch / scan.dpi_x);
  const double count_y = std::round((static_cast<double>(scan.height) - y) * counts_per_inch / scan.dpi_y);
  // The comparisons are false for NaN, so a position that is not a number is refused too.
  const auto in_field = [](double count) { return count >= 0 && count <= static_cast<double>(largest_count); };
  if (!in_field(count_x) || !in_field(count_y)) return std::nullopt;
  return TabletCounts{static_cast<long>(count_x), static_cast<long>(count_y)};
}

ScanPoint scan_point_at(const ScanGeometry& scan, double count_x, double count_y) {
  return {count_x * scan.dpi_x / counts_per_inch, static_cast<double>(scan.height) - count_y * scan.dpi_y / counts_per_inch};
}

bool is_cursor_key(std::string_view key) {
  if (key.size() != 1) return false;
  const char c = key[0];
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

std::string report_text(char key, TabletCounts counts) {
  char text[16];
  std::snprintf(text, sizeof text, "%c%05ld,%05ld\r", key, counts.x, counts.y);
  return text;
}

}  // namespace mapsheet::screen
