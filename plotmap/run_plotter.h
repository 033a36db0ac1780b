#pragma once
// The whole plotting run: the dialogue from the batch question to the last file set, the plot
// geometry and plot output it sets up, and the finish.

#include "plotmap/dialogue.h"
#include "plotmap/plot_geometry.h"

namespace mapsheet::plotmap {

// The questions from the minimum latitude to the tick interval: the plot area, the scales and the
// tick interval. The answers file running out raises 62.
PlotArea ask_plot_area(const Dialogue& dialogue);

// Runs plotmap from its first question to the closing of the plot output and the answers file.
// Failures outside the traps are untrapped and end the run through the caller (run_program).
void run_plotter();

}  // namespace mapsheet::plotmap
