#include "plotmap/tick_marks.h"

#include <cfloat>
#include <cmath>

#include "plotmap/symbols.h"
#include "textio/failure.h"

namespace mapsheet::plotmap {
namespace {

// The nearest single value; a value beyond the single range cannot be held and overflows.
float to_single(double value) {
  if (!(std::fabs(value) <= FLT_MAX)) textio::raise_failure(textio::failure_codes::overflow);
  return static_cast<float>(value);
}

bool within(float counter, float limit, float step) { return step >= 0 ? counter <= limit : counter >= limit; }

// The sum stored as a single. False when it leaves the counter where it was: the loop would
// otherwise repeat the same tick for ever.
bool advance(float& counter, float step) {
  const float next = counter + step;
  if (next == counter) return false;
  counter = next;
  return true;
}

}  // namespace

TickGrid tick_grid_of(const PlotArea& area) {
  return {to_single(area.minimum_latitude), to_single(area.maximum_latitude), to_single(area.minimum_longitude),
          to_single(area.maximum_longitude), to_single(area.tick_interval)};
}

void for_each_tick(const TickGrid& grid, const std::function<void(double latitude, double longitude)>& visit) {
  const float step = grid.interval;
  const float latitude_limit = grid.maximum_latitude;
  for (float latitude = grid.minimum_latitude; within(latitude, latitude_limit, step);) {
    const float longitude_limit = grid.maximum_longitude;
    for (float longitude = grid.minimum_longitude; within(longitude, longitude_limit, step);) {
      visit(static_cast<double>(latitude), static_cast<double>(longitude));
      if (!advance(longitude, step)) break;
    }
    if (!advance(latitude, step)) break;
  }
}

namespace {

constexpr std::int16_t tick_symbol_code = 1;  // a tick is the plus sign of a posted point

}  // namespace

void draw_tick_mark(const PlotOutput& output, PlotPoint position) {
  draw_symbol(output, tick_symbol_code, tick_size, position);
}

void draw_tick_marks(const PlotOutput& output, const PlotGeometry& geometry) {
  for_each_tick(tick_grid_of(geometry.area), [&](double latitude, double longitude) {
    draw_tick_mark(output, plot_position(geometry, latitude, longitude));
  });
}

}  // namespace mapsheet::plotmap
