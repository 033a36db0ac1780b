#pragma once
// The whole plotting run: the dialogue from the batch question to the last file set, the plot
// geometry and plot output it sets up, and the finish.

#include "plotmap/dialogue.h"
#include "plotmap/plot_geometry.h"

namespace mapsheet::plotmap {

// The questions from the minimum latitude to the tick interval: the plot area, the scales and the
// tick interval. The answers file running out raises 62.
PlotArea ask_plot_area(const Dialogue& dialogue);

// The exit status of a run that ended normally but in which at least one file set ended on a
// trapped failure (its records after the failing one not drawn), so that scripts can tell.
inline constexpr int file_set_failed_status = 4;

// Runs plotmap from its first question to the closing of the plot output and the answers file.
// Failures outside the traps are untrapped and end the run through the caller (run_program).
// Returns true when any file set ended on a trapped failure.
bool run_plotter();

// The whole program: run_plotter under run_program; its status, with file_set_failed_status in
// place of 0 when a file set ended on a trapped failure.
int run_plotmap_program();

}  // namespace mapsheet::plotmap
