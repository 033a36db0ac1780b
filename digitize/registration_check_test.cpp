/*
 * Makes corner readings from the grid projection itself, at a chosen printing scale and turn on
 * the tablet, so that an undisturbed sheet must check out with nothing left over. The tests then
 * move single readings by a known number of counts, pass them through fit_registration and
 * check_registration, and compare the misses with figures worked out by hand. The same checks are
 * followed on to the operator: the text of the screen lines, the beep that goes with a warning,
 * and the reading of the tablet resolution from its setting.
 */
#include "digitize/registration_check.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "digitize/test_speaker.h"
#include "digitize/tones.h"
#include "geodesy/central_meridian.h"

namespace mapsheet::digitize {
namespace {

// A 7.5-minute quadrangle just west of 105 W.
constexpr ControlCorners quadrangle{{{40.125, 105.125}, {40.0, 105.125}, {40.0, 105.0}, {40.125, 105.0}}};
constexpr double counts_per_inch = default_tablet_counts_per_inch;
// One count is 0.001 tablet unit, so a move of 50 counts changes a reading by 0.05.
constexpr double tablet_units_per_count = 1 / counts_per_tablet_unit;

// Readings of a sheet printed at 1:`scale` without error and laid on the tablet turned by `degrees`:
// the corners' grid positions turned and scaled, SW at (2, 2).
std::array<TabletPoint, corner_count> exact_sheet(double scale, double degrees) {
  // The readings are exact only in the projection the fit works in. A different central meridian
  // would turn and bend the grid slightly and leave residuals that belong to no reading.
  const geodesy::GridProjection projection = geodesy::setup_projection(
      geodesy::digitize_central_meridian(quadrangle[southwest].longitude, quadrangle[northeast].longitude));
  // A kilometre is 1e6 mm, or about 39,370 inches, which at 1:24,000 prints as 1.64 inches. At
  // 1000 counts per inch a tablet unit of 1000 counts is one inch, so these inches serve directly
  // as tablet units.
  const double inches_per_km = 1e6 / millimetres_per_inch / scale;
  const double turn = degrees * std::numbers::pi / 180;
  const geodesy::GridPoint sw = geodesy::to_grid(projection, quadrangle[southwest].latitude, quadrangle[southwest].longitude);
  std::array<TabletPoint, corner_count> tablet{};
  for (int c = 0; c < corner_count; ++c) {
    const geodesy::GridPoint g = geodesy::to_grid(projection, quadrangle[c].latitude, quadrangle[c].longitude);
    const double e = (g.easting - sw.easting) * inches_per_km, n = (g.northing - sw.northing) * inches_per_km;
    // An anticlockwise turn about SW. SW has e = n = 0 and so stays at (2, 2) for any turn; a
    // small positive turn carries NW to the left of it.
    tablet[c] = {2 + e * std::cos(turn) - n * std::sin(turn), 2 + e * std::sin(turn) + n * std::cos(turn)};
  }
  return tablet;
}

// The resolution goes to the check alone and not to the fit, so one set of readings can be judged
// as if it came from a finer or coarser tablet.
RegistrationCheck check_of(const std::array<TabletPoint, corner_count>& tablet, double resolution = counts_per_inch) {
  return check_registration(fit_registration(quadrangle, tablet), resolution);
}

TEST(check_registration, an_exact_sheet_closes_and_fits_with_nothing_left_over) {
  // The turns put the west edge on either side of the tablet's vertical, and 178 degrees lays the
  // sheet almost upside down, with readings below zero.
  for (double degrees : {0.0, 2.0, -30.0, 178.0}) {
    SCOPED_TRACE(degrees);
    const RegistrationCheck check = check_of(exact_sheet(24000, degrees));
    ASSERT_TRUE(check.possible);
    EXPECT_LT(check.ne_closure.sheet_mm, 1e-6);
    EXPECT_LT(check.fit_rms.sheet_mm, 1e-6);
    for (const SheetDistance& residual : check.fit_residuals) EXPECT_LT(residual.sheet_mm, 1e-6);
    EXPECT_NEAR(check.scale_denominator, 24000, 1e-6);
    EXPECT_TRUE(check.small_scale);
    // A fiftieth of an inch: 25.4 / 50 = 0.508 mm.
    EXPECT_NEAR(check.tolerance_mm, 0.508, 1e-12);
    EXPECT_FALSE(check.exceeds_tolerance);
  }
}

// 50 counts is 1.27 mm on a 1000-counts-per-inch tablet, 30 m on the ground at 1:24,000.
TEST(check_registration, names_the_corner_moved_by_50_counts) {
  struct Case {
    Corner corner;
    double dx_counts, dy_counts;
    bool ne_closes;  // within the tolerance all the same
  };
  // Each move is well over the 0.508 mm tolerance. The diagonal one is hypot(35, 35) = 49.5
  // counts, or 1.257 mm, so the miss has to be a distance and not the larger of two axis
  // differences (0.889 mm).
  const Case cases[] = {
      {northwest, 50, 0, false},  {northwest, 0, 50, false}, {southwest, 50, 0, false},
      {southwest, 0, -50, true},  // the Y scale stretches to meet NW, and NE with it: the south is off
      {southeast, -50, 0, false},
      {southeast, 0, 50, true},  // the fit takes no part of SE across the south edge
      {northeast, 50, 0, false},  {northeast, 0, 50, false}, {northeast, 35, 35, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(corner_names[c.corner]) + " by " + std::to_string(c.dx_counts) + ", " +
                 std::to_string(c.dy_counts));
    std::array<TabletPoint, corner_count> tablet = exact_sheet(24000, 2.0);
    tablet[c.corner].x += c.dx_counts * tablet_units_per_count;
    tablet[c.corner].y += c.dy_counts * tablet_units_per_count;
    const RegistrationCheck check = check_of(tablet);
    EXPECT_EQ(check.suspect, c.corner);
    EXPECT_NEAR(check.suspect_miss.sheet_mm, std::hypot(c.dx_counts, c.dy_counts) / counts_per_inch * 25.4, 2e-3);
    EXPECT_EQ(check.ne_closure.sheet_mm <= check.tolerance_mm, c.ne_closes) << check.ne_closure.sheet_mm;
    // Where ne_closes is true the closure raises no alarm, so there the warning rests on the
    // suspect's own miss.
    EXPECT_TRUE(check.exceeds_tolerance);
    // Any single wrong corner leaves the same misclosure spread over all four affine residuals.
    EXPECT_GT(check.fit_rms.sheet_mm, 0.1);
    // Millimetres times N, over 1000, are metres on the ground. N is taken from the check and not
    // as 24000, because the moved corner shifts the scale found a little.
    EXPECT_NEAR(check.fit_rms.ground_m, check.fit_rms.sheet_mm * check.scale_denominator / 1000, 1e-9);
  }
}

TEST(check_registration, takes_the_tolerance_for_the_scale_from_the_corners_and_the_tablet) {
  struct Case {
    double scale;
    double resolution;  // counts per inch
    double scale_found;
    double tolerance_inch;
  };
  // 20100 and 19900 stand half a percent either side of the 1:20,000 limit, so a scale found
  // slightly wrong would pick the other tolerance. The scale found is the printed one times
  // resolution / 1000: 24000 at 500 counts per inch gives 12000.
  const Case cases[] = {
      {24000, 1000, 24000, nmas_small_scale_tolerance_inch},
      {20100, 1000, 20100, nmas_small_scale_tolerance_inch},
      {19900, 1000, 19900, nmas_large_scale_tolerance_inch},
      {10000, 1000, 10000, nmas_large_scale_tolerance_inch},
      // The same readings from a 2000-counts-per-inch tablet stand for a sheet half the size.
      {24000, 2000, 48000, nmas_small_scale_tolerance_inch},
      {24000, 500, 12000, nmas_large_scale_tolerance_inch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale_found);
    std::array<TabletPoint, corner_count> tablet = exact_sheet(c.scale, 0);
    // NE takes no part in the fit, so its closure is the move itself: 10 counts are 0.254 mm at
    // 1000 counts per inch, 0.127 mm at 2000 and 0.508 mm at 500.
    tablet[northeast].x += 10 * tablet_units_per_count;  // 10 counts
    const RegistrationCheck check = check_of(tablet, c.resolution);
    EXPECT_NEAR(check.scale_denominator, c.scale_found, c.scale_found * 1e-3);
    EXPECT_NEAR(check.tolerance_mm, c.tolerance_inch * millimetres_per_inch, 1e-12);
    EXPECT_NEAR(check.ne_closure.sheet_mm, 10 / c.resolution * millimetres_per_inch, 1e-3);
  }
}

TEST(check_registration, readings_on_one_line_cannot_be_checked_and_warn) {
  // Each reading off its neighbours enough for the fit, but all on one slanting line.
  const RegistrationCheck check = check_of({{{2, 2}, {1, 1}, {3, 3}, {4, 4}}});
  EXPECT_FALSE(check.possible);
  // A check that could not be made counts as over tolerance, so code that looks at this flag alone
  // still warns.
  EXPECT_TRUE(check.exceeds_tolerance);
  const std::vector<std::string> lines = registration_check_lines(check, counts_per_inch);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].starts_with("WARNING: ")) << lines[0];
}

TEST(registration_check_lines, show_the_closure_the_fit_and_the_tolerance) {
  const std::vector<std::string> good = registration_check_lines(check_of(exact_sheet(24000, 0)), counts_per_inch);
  ASSERT_EQ(good.size(), 3u);
  EXPECT_EQ(good[0], "NE CORNER CLOSES WITHIN 0.00 MM ON THE SHEET (0.0 M ON THE GROUND)");
  EXPECT_EQ(good[1], "CORNER FIT RMS 0.00 MM (0.0 M): NW 0.00 SW 0.00 SE 0.00 NE 0.00 MM");
  EXPECT_EQ(good[2], "SCALE 1:24,000 AT 1,000 COUNTS PER INCH, TOLERANCE 0.51 MM (1/50 INCH)");

  std::array<TabletPoint, corner_count> tablet = exact_sheet(24000, 0);
  tablet[southeast].x += 50 * tablet_units_per_count;
  const std::vector<std::string> bad = registration_check_lines(check_of(tablet), counts_per_inch);
  // The three lines of a good sheet come first, then three more: the warning with the suspect
  // corner and two on how to start over.
  ASSERT_EQ(bad.size(), 6u);
  // At exactly 1:24,000 a miss of 1.27 mm is 30.48 m. SE read too far east widens the sheet on the
  // tablet, so a unit stands for slightly less ground and the line shows 30.4.
  EXPECT_EQ(bad[0], "NE CORNER CLOSES WITHIN 1.27 MM ON THE SHEET (30.4 M ON THE GROUND)");
  EXPECT_EQ(bad[3], "WARNING: OVER TOLERANCE; THE SOUTHEAST CORNER IS MOST LIKELY WRONG, BY 1.27 MM");
  EXPECT_NE(bad[4].find("STOP IDENTIFIER 99999"), std::string::npos);
  EXPECT_NE(bad[5].find("ANSWER N"), std::string::npos);
  for (const std::string& line : bad) EXPECT_LE(line.size(), 80u) << line;
}

// Over the tolerance the loud beep calls the operator to the screen; a sheet within it sounds nothing.
TEST(show_registration_check, sounds_the_loud_beep_only_with_the_warning) {
  ::unsetenv("MAPSHEET_TABLET_LPI");
  // The resolution comes from the environment here, so an inherited setting could change the
  // outcome: at 2540 counts per inch the 50 counts are 0.5 mm, just within the 0.508 mm tolerance,
  // and no beep would sound.
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "SE moved by 50 counts" : "exact sheet");
    std::array<TabletPoint, corner_count> tablet = exact_sheet(24000, 2.0);
    if (moved) tablet[southeast].x += 50 * tablet_units_per_count;
    test::Speaker speaker;
    show_registration_check(fit_registration(quadrangle, tablet), speaker.player);
    std::vector<double> heard;
    for (const test::StartedTone& tone : speaker.started) heard.push_back(tone.frequency_hz);
    // Comparing whole lists checks the number of tones as well as the pitch: exactly one with the
    // warning, none without.
    EXPECT_EQ(heard, moved ? std::vector<double>{loud_beep_tone.frequency_hz} : std::vector<double>{});
  }
}

TEST(tablet_counts_per_inch, reads_a_positive_number_else_takes_1000) {
  const struct {
    const char* setting;
    double counts;
  } cases[] = {{nullptr, 1000}, {"", 1000},  {"2540", 2540}, {"12.5", 12.5}, {"0", 1000},
               {"-200", 1000},  {"lpi", 1000}, {"1000x", 1000}, {"inf", 1000}, {"nan", 1000}};
  // The whole text must be a number, so "1000x" is refused and not read up to the x. "inf" and
  // "nan" are refused too, although the C library's number parsing accepts both.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    EXPECT_EQ(tablet_counts_per_inch(c.setting), c.counts);
  }
}

}  // namespace
}  // namespace mapsheet::digitize
