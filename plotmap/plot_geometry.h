#pragma once
// Plot geometry: from the plot area, the map scales and the tick interval, the central meridian,
// the grid extent, the map size, the plot offsets, the input window, and the plot position of any
// latitude and longitude. Computed once per run; every file set is placed with the same geometry.

#include <cstdint>

#include "geodesy/grid_projection.h"

namespace mapsheet::plotmap {

inline constexpr double inches_per_km = 39370.0;     // ground km * 39370 / scale = plot inches
inline constexpr double plotter_units_per_inch = 1016.0;  // one plotter unit is 0.025 mm
// From the offset point: the map's lower-left corner, the window's lower-left corner, and the
// margins added to the map size for the window's upper-right corner (plotter units).
inline constexpr double map_margin_x = 130.0;
inline constexpr double map_margin_y = 370.0;
inline constexpr std::int16_t window_low_x = 80;
inline constexpr std::int16_t window_low_y = 320;
inline constexpr double window_high_margin_x = 180.0;
inline constexpr double window_high_margin_y = 420.0;
// A plot file centres the map next to the plotter's origin: offset = -508 * size - 180 (or - 420).
inline constexpr double plot_file_centring = -508.0;
inline constexpr double plot_file_centring_x = -180.0;
inline constexpr double plot_file_centring_y = -420.0;

// An angle typed as degrees, minutes and seconds. Each part keeps its own sign; fractions are
// allowed in every part.
struct AngleParts {
  double degrees = 0;
  double minutes = 0;
  double seconds = 0;
};

// (M / 60 + S / 3600) + D in doubles, summed in that order; no range checks. Never fails.
double degrees_of(const AngleParts& angle);

// The answers that fix the geometry: limits in decimal degrees (latitude north positive, longitude
// west positive), the scale denominators (24000 means 1:24,000) and the tick interval in degrees.
struct PlotArea {
  double minimum_latitude = 0;
  double maximum_latitude = 0;
  double minimum_longitude = 0;
  double maximum_longitude = 0;
  double x_scale = 0;  // east-west
  double y_scale = 0;  // north-south
  double tick_interval = 0;
};

// Grid extent of the plot area (km, in to_grid's units: easting X from the central meridian, east
// positive; northing Y from the equator).
struct GridExtent {
  double x_minimum = 1e30;
  double x_maximum = -1e30;
  double y_minimum = 1e30;
  double y_maximum = -1e30;
};

// A position on the plot in plotter units.
struct PlotPoint {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

// The run-wide geometry record. Offsets and window stay zero until set_plot_offsets and
// set_input_window fill them.
struct PlotGeometry {
  PlotArea area;
  double central_meridian = 0;  // degrees west, 3 plus a multiple of 6
  geodesy::GridProjection projection;
  GridExtent extent;
  double width_inches = 0;
  double height_inches = 0;
  std::int16_t x_offset = 0;
  std::int16_t y_offset = 0;
  PlotPoint window_low;   // lower-left corner of the input window
  PlotPoint window_high;  // upper-right corner of the input window
};

// Which plot output the offsets are for.
enum class OutputKind { online_plotter, plot_file };

// (d - d0) * 39370 / scale: a grid distance (km) as plot inches at 1:scale. A zero scale raises
// 11 "Division by zero"; a result beyond a double raises 6 "Overflow".
double inch_conversion(double d, double d0, double scale);

// Central meridian, projection set-up, grid extent from the four corners and the bottom edge, and
// the map size. Raises 11 for a zero scale and 6 when a value overflows.
PlotGeometry compute_geometry(const PlotArea& area);

// Shows "MAP SIZE = X,Y " with the width and height (double items) on the screen, then a new line.
void show_map_size(const PlotGeometry& geometry);

// The plot offsets for the chosen output: zero for the online plotter, centring for a plot file.
// An offset beyond 16 bits raises 6 "Overflow".
void set_plot_offsets(PlotGeometry& geometry, OutputKind kind);

// The input window: 50 plotter units beyond the map on every side. Raises 6 beyond 16 bits.
void set_input_window(PlotGeometry& geometry);

// Plot position of latitude (degrees north) and longitude (degrees west), with the plot offsets.
// A coordinate beyond 16 bits raises 6 "Overflow"; the projection's own failures pass through.
PlotPoint plot_position(const PlotGeometry& geometry, double latitude, double longitude);

}  // namespace mapsheet::plotmap
