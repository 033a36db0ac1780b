#pragma once
// A plot's marks as a pen plotter of today draws them: pen-down paths and nothing else. Solid
// strokes go as they are; a dashed line type becomes its dashes (line type 0 its dots), a circle
// chords within a tenth of a plotter unit, a fill hatching lines a pen's width apart (even-odd, as
// the plotter fills), a label the strokes of a Hershey font at its size in its character cells;
// and all of it is cut at the mark's window, which such a plotter does not know.

#include <vector>

#include "render/hershey_font.h"
#include "render/picture.h"

namespace mapsheet::render {

using PenPath = std::vector<Point>;  // the pen down at the first point, up after the last

// Appends the paths that draw `mark` (plotter units, in the order a pen goes) to `paths`. `window`
// is the mark's window, or null; `font` is used for labels only and may be null for a plot without.
void add_pen_paths(const Mark& mark, const Box* window, const HersheyFont* font, std::vector<PenPath>& paths);

}  // namespace mapsheet::render
