#pragma once
// Point posting: the point-record file of one file set, line by line onto the plot, each record
// as a symbol and a WF label at its plot position, or as its area's outline.

#include <cstdint>
#include <string>
#include <string_view>

#include "plotmap/area_posting.h"
#include "plotmap/plot_geometry.h"
#include "plotmap/plot_output.h"
#include "plotmap/posting_settings.h"

namespace mapsheet::plotmap {

inline constexpr std::string_view area_feature_code = "A";

// One point-record line taken apart by its columns: identifier 1-5, latitude degrees 7-8, minutes
// 10-11, seconds 13-18, longitude degrees 21-23, minutes 25-26, seconds 28-33, feature code 36.
struct PointRecord {
  std::string identifier;    // five characters, fewer when the line is shorter
  double latitude = 0;       // decimal degrees north
  double longitude = 0;      // decimal degrees west
  std::string feature_code;  // one character, or empty; "A" marks an area feature
};

// The record of a line read as a text field (leading blanks dropped). Columns beyond the end of
// the line read as 0 (numbers) or nothing (texts). A number beyond a double raises 6.
PointRecord parse_point_record(std::string_view line);

// Reads point-record lines from point_record_channel until the file ends, posting each: blank
// lines skipped, an area record's outline when outlines are wanted, otherwise the symbol and, when
// wanted, the label at x = px + S. Arms point_record_trap before every read; the end of the file
// is 62 under it (the normal end of the file set). Every failure while a record is read or posted
// raises under the armed record trap and is the caller's to report.
void post_point_records(const PostingSettings& settings, const PlotGeometry& geometry, const PlotOutput& output,
                        OutlineLocator locate_outline = seek_outline);

}  // namespace mapsheet::plotmap
