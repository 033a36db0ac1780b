#pragma once
// The repeated part of the plotting dialogue: the parameter block (label and symbol size) and the
// file-set block (record files, outlines, WF numbers, pen, line type, symbol), the posting of the
// file set under the record traps, and the end of the file set.

#include <string_view>

#include "plotmap/dialogue.h"
#include "plotmap/plot_geometry.h"
#include "plotmap/plot_output.h"
#include "plotmap/posting_settings.h"

namespace mapsheet::plotmap {

inline constexpr std::string_view file_missing_message = "FILE DOES NOT EXIST";
inline constexpr std::string_view error_code_message = "ERROR CODE=";
inline constexpr std::string_view restart_message = "HIT ANY KEY TO RESTART";

// A trapped failure on the screen: "FILE DOES NOT EXIST" for 53 when `file_missing_counts`,
// otherwise "ERROR CODE=" and the code; then "HIT ANY KEY TO RESTART" and one key.
void show_trapped_failure(int code, bool file_missing_counts);

// The parameter block: the label size (then its "SI" line) and the symbol size. The answers file
// running out raises 62 (untrapped).
void ask_parameter_block(const Dialogue& dialogue, PostingSettings& settings, const PlotOutput& output);

// The file-set block, from the point-record file name to the pen and codes, with the file checks
// and their open traps; then the pen line, the posting, and the end of the file set (trap
// disarmed, record files closed). A missing or bad record file name is asked
// again; the answers file running out while it is asked again ends the run as the untrapped 62.
// A failure under a record trap is shown and ends the file set; other failures are untrapped.
// A device name as a record file name is a bad name (52). Returns true when the file set ended
// on such a failure rather than at the end of its point records.
bool run_file_set_block(const Dialogue& dialogue, PostingSettings& settings, const PlotGeometry& geometry,
                        const PlotOutput& output);

}  // namespace mapsheet::plotmap
