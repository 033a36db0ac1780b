#pragma once
// A position on the scan as the tablet report digitize reads: scan pixels (x right, y down from the
// image's top-left corner) become counts at 1000 per inch of the paper, measured from the paper's
// lower-left corner as a tablet measures, and the report is the key, the X count in five digits, a
// comma, the Y count in five digits and CR.

#include <optional>
#include <string>
#include <string_view>

namespace mapsheet::screen {

// Counts per inch of the paper: the tablet resolution digitize assumes when MAPSHEET_TABLET_LPI is
// unset, so the screen tablet needs no setting.
inline constexpr double counts_per_inch = 1000;
inline constexpr long largest_count = 99'999;  // five digits, the report's field width

// A tablet's report counts.
struct TabletCounts {
  long x = 0;
  long y = 0;
};

// The scan's size and resolution, which fix the counts of every position on it.
struct ScanGeometry {
  long width = 0;      // pixels
  long height = 0;     // pixels
  double dpi_x = 0;    // pixels per inch across
  double dpi_y = 0;    // pixels per inch down
};

// Counts of the scan position (x, y): X = round(x * 1000 / dpi), Y = round((H - y) * 1000 / dpi).
// Nothing when a count would be negative or need more than five digits, or the position is not a
// number: a report is never sent cut.
std::optional<TabletCounts> counts_at(const ScanGeometry& scan, double x, double y);

// The scan position (continuous pixels) whose unrounded counts are (count_x, count_y).
struct ScanPoint {
  double x = 0;
  double y = 0;
};
ScanPoint scan_point_at(const ScanGeometry& scan, double count_x, double count_y);

// True for the cursor's keys: one of 0-9 and A-F.
bool is_cursor_key(std::string_view key);

// The report's bytes: "1" "01234" "," "05678" "\r". The key must be a cursor key and the counts
// within five digits (as counts_at gives them).
std::string report_text(char key, TabletCounts counts);

}  // namespace mapsheet::screen
