#pragma once
// The tick-mark graticule: the latitude and longitude pairs of the plot area at the tick interval,
// counted in single precision from the minimum limits, south to north, each row east to west.

#include <functional>

#include "plotmap/plot_geometry.h"

namespace mapsheet::plotmap {

// The single-precision counters' start, limit and step, taken once from the plot area.
struct TickGrid {
  float minimum_latitude = 0;
  float maximum_latitude = 0;
  float minimum_longitude = 0;
  float maximum_longitude = 0;
  float interval = 0;
};

// The nearest single values of the limits and the interval. A value beyond the single range
// raises 6 "Overflow".
TickGrid tick_grid_of(const PlotArea& area);

// Calls `visit` with every tick position (latitude, longitude; the counters widened to doubles).
// A counter runs while it is at most its limit (at least, for a negative step) and is advanced by
// the step in single arithmetic. A step too small to move a counter (zero, or below the single
// resolution at that value) ends that counter's run after its first value, so the enumeration
// always ends. Failures raised by `visit` pass through.
void for_each_tick(const TickGrid& grid, const std::function<void(double latitude, double longitude)>& visit);

}  // namespace mapsheet::plotmap
