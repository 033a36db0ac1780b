#pragma once
// The tick-mark graticule: the latitude and longitude pairs of the plot area at the tick interval,
// counted in single precision from the minimum limits, south to north, each row east to west, and
// the tick marks drawn there.

#include <functional>

#include <cstdint>

#include "plotmap/plot_geometry.h"
#include "plotmap/plot_output.h"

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

inline constexpr std::int16_t tick_size = 100;  // plotter units, the cross of symbol 1

// The nine lines of one tick mark (a plus sign, arms of 50) centred at the position.
void draw_tick_mark(const PlotOutput& output, PlotPoint position);
// A tick mark at every graticule position of the plot area. A position beyond 16 bits raises 6.
void draw_tick_marks(const PlotOutput& output, const PlotGeometry& geometry);

}  // namespace mapsheet::plotmap
