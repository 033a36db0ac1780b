#pragma once
// The whole plotting run: the dialogue from the batch question to the last file set, the plot
// geometry and plot output it sets up, and the finish.

#include "plotmap/dialogue.h"
#include "plotmap/plot_geometry.h"

namespace mapsheet::plotmap {

// Steps 3 to 8: the plot area, scales and tick interval. The answers file running out raises 62.
PlotArea ask_plot_area(const Dialogue& dialogue);

// Runs plotmap from its first question to the closing of the plot output and the answers file.
// Failures outside the traps are untrapped and end the run through the caller (run_program).
void run_plotter();

}  // namespace mapsheet::plotmap
