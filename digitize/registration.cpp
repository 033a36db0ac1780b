#include "digitize/registration.h"

#include <cmath>
#include <string_view>

#include "digitize/tablet.h"
#include "geodesy/central_meridian.h"
#include "textio/channels.h"
#include "textio/failure.h"

namespace mapsheet::digitize {
namespace {

constexpr std::array<std::string_view, corner_count> corner_prompts{
    "ENTER NORTHWEST CORNER ON DIGITIZER",
    "ENTER SOUTHWEST CORNER ON DIGITIZER",
    "ENTER SOUTHEAST CORNER ON DIGITIZER",
    "ENTER NORTHEAST CORNER ON DIGITIZER",
};

// arctan(second / first), with the fixed quarter turn for a first-coordinate change of zero.
double bearing(double first_change, double second_change) {
  if (first_change != 0) return std::atan(second_change / first_change);
  return vertical_bearing;
}

// The corners are not validated: a corner digitized on top of SW leaves nothing to scale by.
double divide_or_fail(double numerator, double denominator) {
  if (denominator == 0) textio::raise_failure(textio::failure_codes::division_by_zero);
  return numerator / denominator;
}

void print_registration(const MapRegistration& r) {
  using textio::printer;
  textio::put_line(printer, {"SCALE FACTOR X AXIS= ", r.scale_factor_x});
  textio::put_line(printer, {"SCALE FACTOR Y AXIS= ", r.scale_factor_y});
  textio::put_line(printer, {"ROTATION ANGLE     = ", r.rotation_angle, "BETA=", r.beta, "ALPHA=", r.alpha});
}

}  // namespace

MapRegistration fit_registration(const ControlCorners& corners, const std::array<TabletPoint, corner_count>& tablet) {
  MapRegistration r;
  r.corner_tablet = tablet;
  const double central_meridian =
      geodesy::digitize_central_meridian(corners[southwest].longitude, corners[northeast].longitude);
  r.projection = geodesy::setup_projection(central_meridian);

  // All four in the system's order; NE matters to the fit only through its longitude above.
  const auto grid_of = [&](Corner c) {
    return geodesy::to_grid(r.projection, corners[c].latitude, corners[c].longitude);
  };
  r.sw_grid = grid_of(southwest);
  r.ne_grid = grid_of(northeast);
  r.nw_grid = grid_of(northwest);
  r.se_grid = grid_of(southeast);

  const TabletPoint& sw = tablet[southwest];
  const TabletPoint& nw = tablet[northwest];
  const TabletPoint& se = tablet[southeast];
  r.beta = bearing(nw.x - sw.x, nw.y - sw.y);
  r.alpha = bearing(r.nw_grid.easting - r.sw_grid.easting, r.nw_grid.northing - r.sw_grid.northing);
  r.rotation_angle = r.alpha - r.beta;
  r.rotation_sine = std::sin(r.rotation_angle);
  r.rotation_cosine = std::cos(r.rotation_angle);

  // Each factor from the edge that runs along its axis: SW-SE for X, SW-NW for Y.
  r.scale_factor_x = divide_or_fail(r.se_grid.easting - r.sw_grid.easting,
                                    (se.x - sw.x) * r.rotation_cosine - (se.y - sw.y) * r.rotation_sine);
  r.scale_factor_y = divide_or_fail(r.nw_grid.northing - r.sw_grid.northing,
                                    (nw.x - sw.x) * r.rotation_sine + (nw.y - sw.y) * r.rotation_cosine);

  r.tablet_origin = sw;
  r.grid_origin = r.sw_grid;
  return r;
}

MapRegistration register_map(const ControlCorners& corners, TonePlayer& tones) {
  const textio::FailureStep step("register_map");
  std::array<TabletPoint, corner_count> tablet{};
  for (int c = northwest; c <= northeast; ++c) {
    textio::put_item(textio::screen, corner_prompts[c], true);
    // The key of a corner report is not looked at.
    const TabletReport report = read_tablet_report(tones);
    tablet[c] = {report.x, report.y};
  }
  MapRegistration registration = fit_registration(corners, tablet);
  print_registration(registration);
  return registration;
}

geodesy::GridPoint tablet_to_grid(const MapRegistration& r, double dx, double dy) {
  const double u = dx * r.rotation_cosine - dy * r.rotation_sine;
  const double v = dx * r.rotation_sine + dy * r.rotation_cosine;
  return {r.scale_factor_y * v + r.grid_origin.northing, r.scale_factor_x * u + r.grid_origin.easting};
}

}  // namespace mapsheet::digitize
