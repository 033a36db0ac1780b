#pragma once
// Point posting: the point-record file of one file set, line by line onto the plot, each record
// as a symbol and a WF label at its plot position, or as its area's outline. The line layout is
// records/point_record.h.

#include "plotmap/area_posting.h"
#include "plotmap/plot_geometry.h"
#include "plotmap/plot_output.h"
#include "plotmap/posting_settings.h"

namespace mapsheet::plotmap {

// Reads point-record lines from point_record_channel until the file ends, posting each: blank
// lines skipped, an area record's outline when outlines are wanted, otherwise the symbol and, when
// wanted, the label at x = px + S. Arms point_record_trap before every read; the end of the file
// is 62 under it (the normal end of the file set). Every failure while a record is read or posted
// raises under the armed record trap and is the caller's to report.
void post_point_records(const PostingSettings& settings, const PlotGeometry& geometry, const PlotOutput& output,
                        OutlineLocator locate_outline = seek_outline);

}  // namespace mapsheet::plotmap
