/*
 * Checks the geometry as plain calculation, with no files, dialogue or plotter. Some tests run
 * compute_geometry on a real area and compare it with direct to_grid calls; the window tests set
 * only the map size in inches, so their expected units can be worked out by hand. Failures are
 * compared by code through failure_of, where 0 means that none was raised.
 */
#include "plotmap/plot_geometry.h"

#include <gtest/gtest.h>

#include <functional>

#include "testing/failure_of.h"
#include "textio/failure.h"
#include "textio/number_text.h"

namespace mapsheet::plotmap {
namespace {

namespace codes = textio::failure_codes;

// The code of the untrapped failure `run` raises, 0 when it raises none.
int failure_of(const std::function<void()>& run) {
  // Clears what an earlier failure left behind, so that the code returned belongs to this call
  // alone.
  textio::reset_failure_state();
  return testing::failure_of(run);
}

// The last case mixes signs and fractions: -30 / 60 + 90 / 3600 + 1.5 = 1.025.
TEST(degrees_of, each_part_keeps_its_own_sign) {
  struct Case {
    AngleParts angle;
    double degrees;
  } cases[] = {
      {{30, 30, 0}, 30.5},
      {{-30, 30, 0}, -29.5},
      {{105, 7, 30}, 105.125},
      {{0, 2, 30}, 2.0 / 60 + 30.0 / 3600},
      {{1.5, -30, 90}, 1.025},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(degrees_of(c.angle), c.degrees) << c.angle.degrees;
}

// The plot area 40-41 N, 104-106 W straddles its central meridian 105: the lowest northing lies on
// the central meridian, below both southern corners.
TEST(compute_geometry, extent_from_the_corners_and_the_bottom_edge) {
  // The two scales differ so that a mix-up of the axes would show in the width or the height.
  const PlotArea area{40, 41, 104, 106, 500000, 1000000, 0.5};
  const PlotGeometry geometry = compute_geometry(area);
  const geodesy::GridProjection projection = geodesy::setup_projection(105);
  EXPECT_EQ(geometry.central_meridian, 105);
  // Longitude counts west positive and easting east positive, so the larger longitude, 106, gives
  // the smallest easting.
  EXPECT_EQ(geometry.extent.x_minimum, geodesy::to_grid(projection, 40, 106).easting);
  EXPECT_EQ(geometry.extent.x_maximum, geodesy::to_grid(projection, 40, 104).easting);
  EXPECT_EQ(geometry.extent.y_minimum, geodesy::to_grid(projection, 40, 105).northing);
  // Shows that the corners alone would not do: without the bottom-edge point the minimum would be
  // too high and the middle of the southern edge would fall below the map margin.
  EXPECT_LT(geometry.extent.y_minimum, geodesy::to_grid(projection, 40, 104).northing);
  EXPECT_EQ(geometry.extent.y_maximum, geodesy::to_grid(projection, 41, 104).northing);
  EXPECT_DOUBLE_EQ(geometry.width_inches, (geometry.extent.x_maximum - geometry.extent.x_minimum) * 39370 / 500000);
  EXPECT_DOUBLE_EQ(geometry.height_inches, (geometry.extent.y_maximum - geometry.extent.y_minimum) * 39370 / 1000000);

  // The map's lower-left corner sits at the margin, and the central meridian at the bottom edge.
  PlotGeometry placed = geometry;
  set_plot_offsets(placed, OutputKind::online_plotter);
  const PlotPoint bottom = plot_position(placed, 40, 105);
  EXPECT_EQ(bottom.y, 370);
  // Easting is 0 on the central meridian, so its distance from the left edge is just -x_minimum.
  EXPECT_EQ(bottom.x, textio::to_integer(-geometry.extent.x_minimum * 39370 / 500000 * 1016 + 130));
  // Only x is compared: this corner lies higher than the bottom of the parallel, so its y is above
  // 370.
  EXPECT_EQ(plot_position(placed, 40, 106).x, 130);
}

TEST(compute_geometry, swapped_limits_still_give_a_map_size) {
  // At 1:24,000 this area is well over 200 inches wide, yet nothing fails, because the 16-bit
  // limit applies only once offsets, window or positions are computed.
  const PlotGeometry straight = compute_geometry({40, 41, 104, 106, 24000, 24000, 0.5});
  const PlotGeometry swapped = compute_geometry({41, 40, 106, 104, 24000, 24000, 0.5});
  EXPECT_GT(swapped.width_inches, 0);
  EXPECT_GT(swapped.height_inches, 0);
  // Heights are not compared. With swapped limits the bottom-edge point is taken at latitude 41,
  // above the corners at 40, so the dip of the southern parallel no longer lowers the minimum.
  EXPECT_EQ(swapped.width_inches, straight.width_inches);
}

TEST(compute_geometry, a_zero_scale_divides_by_zero) {
  // One zero at a time, so that each axis is seen to make its own test.
  EXPECT_EQ(failure_of([] { compute_geometry({40, 41, 104, 106, 0, 24000, 0.5}); }), codes::division_by_zero);
  EXPECT_EQ(failure_of([] { compute_geometry({40, 41, 104, 106, 24000, 0, 0.5}); }), codes::division_by_zero);
  // A degenerate area at scale zero is still a division by zero, not a quiet 0/0.
  EXPECT_EQ(failure_of([] { compute_geometry({40, 40, 105, 105, 0, 0, 0.5}); }), codes::division_by_zero);
}

// The examples of a 10 by 8 inch map on both outputs.
TEST(set_input_window, ten_by_eight_inches_on_both_outputs) {
  // Both windows measure 10260 by 8228 units, the map's 10160 by 8128 plus 50 on each side; only
  // the offsets move them.
  struct Case {
    OutputKind kind;
    std::int16_t x_offset, y_offset;
    PlotPoint low, high;
  } cases[] = {
      {OutputKind::online_plotter, 0, 0, {80, 320}, {10340, 8548}},
      {OutputKind::plot_file, -5260, -4484, {-5180, -4164}, {5080, 4064}},
  };
  for (const Case& c : cases) {
    PlotGeometry geometry;
    geometry.width_inches = 10;
    geometry.height_inches = 8;
    // Has to come first, since the window is built on the offsets; in the other order the
    // plot-file case would get the online window.
    set_plot_offsets(geometry, c.kind);
    set_input_window(geometry);
    EXPECT_EQ(geometry.x_offset, c.x_offset);
    EXPECT_EQ(geometry.y_offset, c.y_offset);
    EXPECT_EQ(geometry.window_low.x, c.low.x);
    EXPECT_EQ(geometry.window_low.y, c.low.y);
    EXPECT_EQ(geometry.window_high.x, c.high.x);
    EXPECT_EQ(geometry.window_high.y, c.high.y);
  }
}

TEST(set_input_window, a_map_too_large_for_the_plotter_overflows) {
  // Sizes just inside and outside the limit. Online, 32.07 inches give 32763 for the window's
  // right edge and 32.08 give 32773, above 32767. A plot file takes about twice as much, as its
  // offset uses half the size: 64.15 inches give -32768.2, which rounds to the lowest 16-bit
  // value.
  struct Case {
    OutputKind kind;
    double width, height;
    int code;
  } cases[] = {
      {OutputKind::online_plotter, 32.07, 31.83, 0},
      {OutputKind::online_plotter, 32.08, 1, codes::overflow},
      {OutputKind::online_plotter, 1, 31.85, codes::overflow},
      {OutputKind::plot_file, 64.15, 63.67, 0},
      {OutputKind::plot_file, 64.2, 1, codes::overflow},
  };
  for (const Case& c : cases) {
    PlotGeometry geometry;
    geometry.width_inches = c.width;
    geometry.height_inches = c.height;
    // Both calls run under one check because the failing step differs: online it is the window's
    // upper corner, in a plot file the offset.
    EXPECT_EQ(failure_of([&] {
                set_plot_offsets(geometry, c.kind);
                set_input_window(geometry);
              }),
              c.code)
        << c.width << " x " << c.height;
  }
}

TEST(plot_position, a_position_beyond_sixteen_bits_overflows) {
  PlotGeometry geometry = compute_geometry({40, 41, 104, 106, 500000, 500000, 0.5});
  set_plot_offsets(geometry, OutputKind::online_plotter);
  EXPECT_EQ(failure_of([&] { plot_position(geometry, 40.5, 105); }), 0);
  // Eight degrees north of the bottom edge is roughly 890 km, about 70 inches at this scale or
  // some 71,000 units. It fails for its size, not for lying outside the plot area.
  EXPECT_EQ(failure_of([&] { plot_position(geometry, 48, 105); }), codes::overflow);
}

}  // namespace
}  // namespace mapsheet::plotmap
