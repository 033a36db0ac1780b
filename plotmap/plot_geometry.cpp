/*
 * Turns the limits and scales of a plot area into positions in whole plotter units. The calls
 * build on one record in order: compute_geometry fills in the projection, extent and map size,
 * set_plot_offsets needs that size, and set_input_window and plot_position need the offsets.
 * Lengths stay doubles in inches until the last step, where to_integer rounds once and raises a
 * failure for a value beyond 16 bits.
 */
#include "plotmap/plot_geometry.h"

#include <cmath>
#include <cstdint>

#include "geodesy/central_meridian.h"
#include "records/dms.h"
#include "textio/channels.h"
#include "textio/failure.h"
#include "textio/number_text.h"

namespace mapsheet::plotmap {
namespace {

using textio::to_integer;  // R(): nearest 16-bit integer, halves away from zero, 6 beyond

// The label ends in a blank and a number item brings its own in front, so two blanks stand before
// the width.
constexpr std::string_view map_size_label = "MAP SIZE = X,Y ";

// Doubles overflow silently to infinity, so the result is tested here and raised as a failure; a
// NaN is raised the same way.
double checked(double value) {
  if (!std::isfinite(value)) textio::raise_failure(textio::failure_codes::overflow);
  return value;
}

// A smaller value replaces the minimum, a larger one the maximum (strict comparisons).
void widen(GridExtent& extent, const geodesy::GridPoint& corner) {
  // Four separate tests, not else-if: the first corner has to replace both the minimum and the
  // maximum start values.
  if (corner.easting < extent.x_minimum) extent.x_minimum = corner.easting;
  if (corner.easting > extent.x_maximum) extent.x_maximum = corner.easting;
  if (corner.northing < extent.y_minimum) extent.y_minimum = corner.northing;
  if (corner.northing > extent.y_maximum) extent.y_maximum = corner.northing;
}

std::int16_t add_integers(std::int16_t a, std::int16_t b) {
  // The sum is formed in int, where two 16-bit values cannot overflow; to_integer then does the
  // range check.
  const int sum = a + b;
  return to_integer(sum);
}

}  // namespace

double degrees_of(const AngleParts& angle) {
  // A minus on the degrees does not carry over: -30, 30, 0 gives -29.5, and -30.5 needs -30, -30,
  // 0.
  return records::dms_to_degrees(angle.degrees, angle.minutes, angle.seconds);
}

double inch_conversion(double d, double d0, double scale) {
  // Tested before dividing, since a double division by zero would give infinity or NaN and be
  // reported as an overflow.
  if (scale == 0) textio::raise_failure(textio::failure_codes::division_by_zero);
  return checked((d - d0) * inches_per_km / scale);
}

PlotGeometry compute_geometry(const PlotArea& area) {
  PlotGeometry geometry;
  geometry.area = area;
  geometry.central_meridian = geodesy::plotmap_central_meridian(area.minimum_longitude, area.maximum_longitude);
  // Kept in the record because plot_position must project with the same set-up the extent was
  // measured in.
  geometry.projection = geodesy::setup_projection(geometry.central_meridian);
  const geodesy::GridProjection& projection = geometry.projection;

  // NW, SW, SE, NE: the order decides nothing but is kept, so ties resolve as they always have.
  GridExtent extent;
  widen(extent, geodesy::to_grid(projection, area.maximum_latitude, area.maximum_longitude));
  widen(extent, geodesy::to_grid(projection, area.minimum_latitude, area.maximum_longitude));
  widen(extent, geodesy::to_grid(projection, area.minimum_latitude, area.minimum_longitude));
  widen(extent, geodesy::to_grid(projection, area.maximum_latitude, area.minimum_longitude));
  // A parallel dips lowest on the central meridian, which may lie between the corners.
  const geodesy::GridPoint bottom = geodesy::to_grid(projection, area.minimum_latitude, geometry.central_meridian);
  if (bottom.northing < extent.y_minimum) extent.y_minimum = bottom.northing;
  geometry.extent = extent;

  geometry.width_inches = inch_conversion(extent.x_maximum, extent.x_minimum, area.x_scale);
  geometry.height_inches = inch_conversion(extent.y_maximum, extent.y_minimum, area.y_scale);
  return geometry;
}

void show_map_size(const PlotGeometry& geometry) {
  textio::put_item(textio::screen, map_size_label);
  textio::put_item(textio::screen, geometry.width_inches);
  textio::put_item(textio::screen, geometry.height_inches, true);
}

void set_plot_offsets(PlotGeometry& geometry, OutputKind kind) {
  if (kind == OutputKind::online_plotter) {
    geometry.x_offset = 0;
    geometry.y_offset = 0;
    return;
  }
  // -508 is half of 1016, so half the map lies on each side. A width of 10 inches gives -5260: the
  // map runs from -5130 to 5030, its middle at -50.
  geometry.x_offset = to_integer(geometry.width_inches * plot_file_centring + plot_file_centring_x);
  geometry.y_offset = to_integer(geometry.height_inches * plot_file_centring + plot_file_centring_y);
}

void set_input_window(PlotGeometry& geometry) {
  geometry.window_low.x = add_integers(geometry.x_offset, window_low_x);
  geometry.window_low.y = add_integers(geometry.y_offset, window_low_y);
  // The size is added in doubles and rounded once with the offset: 10 inches online give 10160 + 0
  // + 180 = 10340.
  geometry.window_high.x =
      to_integer(geometry.width_inches * plotter_units_per_inch + geometry.x_offset + window_high_margin_x);
  geometry.window_high.y =
      to_integer(geometry.height_inches * plotter_units_per_inch + geometry.y_offset + window_high_margin_y);
}

PlotPoint plot_position(const PlotGeometry& geometry, double latitude, double longitude) {
  const geodesy::GridPoint grid = geodesy::to_grid(geometry.projection, latitude, longitude);
  const double u = inch_conversion(grid.easting, geometry.extent.x_minimum, geometry.area.x_scale);
  const double v = inch_conversion(grid.northing, geometry.extent.y_minimum, geometry.area.y_scale);
  // The window is not consulted: a point outside it is still returned as long as it fits 16 bits.
  return {to_integer(u * plotter_units_per_inch + geometry.x_offset + map_margin_x),
          to_integer(v * plotter_units_per_inch + geometry.y_offset + map_margin_y)};
}

}  // namespace mapsheet::plotmap
