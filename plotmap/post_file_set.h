#pragma once
// Posting one file set: the point-record file, open on point_record_channel, line by line onto
// the plot.

#include "plotmap/plot_geometry.h"
#include "plotmap/plot_output.h"
#include "plotmap/posting_settings.h"

namespace mapsheet::plotmap {

// Posts the point-record file until it ends. Called with point_record_trap armed; arms it again
// before every record read (an area's posting arms area_record_trap in its place and handles that
// trap's 62 itself). The end of the file is failure 62 under point_record_trap, the normal end; any
// other failure under either record trap is left to the caller, which reports it and ends the file
// set. A normal return also ends the file set.
void post_file_set(const PostingSettings& settings, const PlotGeometry& geometry, const PlotOutput& output);

}  // namespace mapsheet::plotmap
