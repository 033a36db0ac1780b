/*
 * Holds fit_registration to worked figures for one sheet and then to the rules the figures follow
 * from. Three corners determine the turn and the two scales, and tablet_to_grid must carry
 * readings back onto the grid with them. Further tests turn the sheet through a range of angles,
 * move the NE reading, put the west edge on the central meridian, and lay one corner on another so
 * that the fit has to fail.
 */
#include "digitize/registration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "testing/failure_of.h"
#include "textio/failure.h"

namespace mapsheet::digitize {
namespace {

// The sheet of a quarter degree east-west by an eighth north-south, just west of 105 W.
constexpr ControlCorners example_corners{{
    {40.125, 105.125},  // NW
    {40.0, 105.125},    // SW
    {40.0, 105.0},      // SE
    {40.125, 105.0},    // NE
}};
// The readings form an upright rectangle of 8 by 10 units, which is not quite the shape of the
// sheet on the grid, so the two scale factors differ.
constexpr std::array<TabletPoint, corner_count> example_tablet{{{1, 11}, {1, 1}, {9, 1}, {9, 11}}};

TEST(fit_registration, fits_the_example_sheet) {
  const MapRegistration r = fit_registration(example_corners, example_tablet);
  EXPECT_EQ(r.projection.central_meridian, 105);
  // The exact comparison shows that a vertical edge gets a fixed ten-digit constant; an arctangent
  // would give 1.5707963268.
  EXPECT_EQ(r.beta, 1.570796327);  // NW straight above SW on the tablet
  // The rotation is alpha - beta, the west edge's bearing on the grid less that on the tablet:
  // 1.569392159 - 1.570796327 = -0.001404168.
  EXPECT_NEAR(r.alpha, 1.569392159, 1e-9);
  // The grid convergence of the west edge: a sheet laid square still turns a little.
  EXPECT_NEAR(r.rotation_angle, -0.001404168, 1e-9);
  // Scale factors are kilometres per tablet unit: the south edge's 10.67 km over 8 units is about
  // 1.334.
  EXPECT_NEAR(r.scale_factor_x, 1.333781841, 1e-9);
  EXPECT_NEAR(r.scale_factor_y, 1.387370246, 1e-9);
  EXPECT_NEAR(r.grid_origin.northing, 4427.554662, 1e-6);
  EXPECT_NEAR(r.grid_origin.easting, -10.670244, 1e-6);
  EXPECT_EQ(r.tablet_origin.x, 1);
  EXPECT_EQ(r.tablet_origin.y, 1);

  // The arguments are offsets from the SW reading. (4, 5) is the middle of the 8 by 10 sheet, so
  // the easting comes out about halfway between -10.67 and 0.
  const geodesy::GridPoint p = tablet_to_grid(r, 4, 5);
  EXPECT_NEAR(p.northing, 4434.483714, 1e-6);
  EXPECT_NEAR(p.easting, -5.325758, 1e-6);
}

TEST(fit_registration, maps_the_fitting_corners_onto_their_grid_positions) {
  const MapRegistration r = fit_registration(example_corners, example_tablet);
  const auto offset = [&](Corner c) {
    return tablet_to_grid(r, example_tablet[c].x - r.tablet_origin.x, example_tablet[c].y - r.tablet_origin.y);
  };
  // SW has a zero offset, so turn and scales add nothing and the match is exact. The other corners
  // go through both and match only to rounding.
  EXPECT_EQ(offset(southwest).northing, r.sw_grid.northing);
  EXPECT_EQ(offset(southwest).easting, r.sw_grid.easting);
  // SE sets the X scale through its easting and NW the Y scale through its northing, so these are
  // the coordinates to hold them to.
  EXPECT_NEAR(offset(southeast).easting, r.se_grid.easting, 1e-9);
  EXPECT_NEAR(offset(northwest).northing, r.nw_grid.northing, 1e-9);
}

// Tablet readings that are the corners' grid positions turned anticlockwise by `degrees` and shrunk
// uniformly, somewhere on the tablet.
std::array<TabletPoint, corner_count> turned_copy(const ControlCorners& corners, double degrees) {
  // The meridian the fit chooses for example_corners; with another one the copy would not have the
  // shape the fit expects.
  const geodesy::GridProjection projection = geodesy::setup_projection(105);
  const double turn = degrees * std::numbers::pi / 180;
  constexpr double tablet_units_per_km = 0.75;
  std::array<TabletPoint, corner_count> tablet{};
  const geodesy::GridPoint sw = geodesy::to_grid(projection, corners[southwest].latitude, corners[southwest].longitude);
  for (int c = 0; c < corner_count; ++c) {
    const geodesy::GridPoint g = geodesy::to_grid(projection, corners[c].latitude, corners[c].longitude);
    const double e = (g.easting - sw.easting) * tablet_units_per_km;
    const double n = (g.northing - sw.northing) * tablet_units_per_km;
    tablet[c] = {12.5 + e * std::cos(turn) - n * std::sin(turn), 7.25 + e * std::sin(turn) + n * std::cos(turn)};
  }
  return tablet;
}

TEST(fit_registration, reproduces_every_corner_whatever_the_turn_of_the_sheet) {
  for (double degrees : {0.0, 2.0, -2.0, 0.5, 45.0, 135.0, -100.0, 179.0}) {
    SCOPED_TRACE(degrees);
    const auto tablet = turned_copy(example_corners, degrees);
    const MapRegistration r = fit_registration(example_corners, tablet);
    // NE is included although the fit ignores it: a uniformly shrunk copy must bring it home as
    // well. The 1e-7 degree allowed is about a centimetre on the ground.
    for (int c = 0; c < corner_count; ++c) {
      const geodesy::GridPoint g = tablet_to_grid(r, tablet[c].x - r.tablet_origin.x, tablet[c].y - r.tablet_origin.y);
      const geodesy::GeoPoint back = geodesy::to_geographic(r.projection, g.northing, g.easting);
      EXPECT_NEAR(back.latitude, example_corners[c].latitude, 1e-7) << "corner " << c;
      EXPECT_NEAR(back.longitude, example_corners[c].longitude, 1e-7) << "corner " << c;
    }
  }
}

// The arctangent cannot tell a direction from its opposite. Leaning 2 degrees left, the edge's
// 1.6043 comes out as 1.6043 - pi = -1.5373, and the rotation as 1.5694 + 1.5373 = 3.1067. The
// negative scales undo the extra half circle, so code using the fit must not take their absolute
// values.
TEST(fit_registration, a_west_edge_leaning_left_turns_by_half_a_circle_with_negative_scales) {
  const MapRegistration r = fit_registration(example_corners, turned_copy(example_corners, 2.0));
  EXPECT_NEAR(r.beta, -1.5373, 1e-4);
  EXPECT_NEAR(r.rotation_angle, 3.1067, 1e-4);
  EXPECT_LT(r.scale_factor_x, 0);
  EXPECT_LT(r.scale_factor_y, 0);
}

TEST(fit_registration, the_northeast_reading_changes_nothing) {
  auto moved = example_tablet;
  moved[northeast] = {-300, 4000};
  const MapRegistration a = fit_registration(example_corners, example_tablet);
  const MapRegistration b = fit_registration(example_corners, moved);
  EXPECT_EQ(a.rotation_angle, b.rotation_angle);
  EXPECT_EQ(a.scale_factor_x, b.scale_factor_x);
  EXPECT_EQ(a.scale_factor_y, b.scale_factor_y);
}

TEST(fit_registration, a_west_edge_on_the_central_meridian_has_the_fixed_grid_bearing) {
  // Both west corners have the same easting here, so the bearing has no finite slope and the fixed
  // constant must stand in.
  const ControlCorners on_meridian{{{40.125, 105.0}, {40.0, 105.0}, {40.0, 104.875}, {40.125, 104.875}}};
  const MapRegistration r = fit_registration(on_meridian, example_tablet);
  EXPECT_EQ(r.projection.central_meridian, 105);
  EXPECT_EQ(r.alpha, vertical_bearing);
}

TEST(fit_registration, a_corner_on_top_of_southwest_divides_by_zero) {
  auto se_on_sw = example_tablet;
  se_on_sw[southeast] = se_on_sw[southwest];
  auto nw_on_sw = example_tablet;
  nw_on_sw[northwest] = nw_on_sw[southwest];
  // In each case an edge has no length on the tablet, which leaves zero to divide its grid
  // distance by.
  for (const auto& tablet : {se_on_sw, nw_on_sw}) {
    textio::reset_failure_state();
    EXPECT_FAILURE(fit_registration(example_corners, tablet), textio::failure_codes::division_by_zero);
  }
}

}  // namespace
}  // namespace mapsheet::digitize
