#include "geodesy/grid_projection.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>

#include "testing/allocation_counter.h"
#include "testing/failure_of.h"
#include "textio/failure.h"

namespace mapsheet::geodesy {
namespace {

constexpr double km_tolerance = 1e-6;
constexpr double degree_tolerance = 1e-8;

// The region the system is used in: 30 to 48 north, 3 degrees either side of the central meridian,
// every quarter degree.
template <class Visit>
void for_each_sheet_point(double central_meridian, Visit visit) {
  constexpr double step = 0.25;  // degrees
  for (int row = 0; row <= 72; ++row)
    for (int column = -12; column <= 12; ++column) visit(30 + row * step, central_meridian + column * step);
}

using mapsheet::testing::failure_of;

// The conversions written term for term as published, with the C library's sin, cos, tan and pow,
// to check that the regrouped forms give the same numbers.
GridPoint plain_to_grid(const GridProjection& p, double latitude, double longitude) {
  const double a = semi_major_axis, k0 = central_scale_factor;
  const double phi = latitude * degree_factor;
  const double l = -longitude * degree_factor - p.lambda0;
  const double l2 = l * l;
  const double s = std::sin(phi), c = std::cos(phi), t = s / c;
  const double s2 = s * s, c2 = c * c, t2 = t * t;
  const double nuk = a / std::sqrt(1 - std::sin(phi) * std::sin(phi) * p.e * p.e) * k0;
  const double S = p.A0 * phi - p.B0 * std::sin(2 * phi) - p.D0 * std::sin(6 * phi) + p.C0 * std::sin(4 * phi) +
                   p.E0 * std::sin(8 * phi);
  const double Y = 0.5 + (9 * p.ep2 * c2 + 4 * p.ep2 * p.ep2 * c2 * c2 - t2 + 5) * l2 * c2 / 24 +
                   (61 - 58 * t2 + t2 * t2 - 330 * p.ep2 * s2 + 270 * p.ep2 * c2) * l2 * l2 * c2 * c2 / 720;
  const double X = 1 + (p.ep2 * c2 - t2 + 1) * l2 * c2 / 6 +
                   (5 - 18 * t2 + t2 * t2 - 58 * p.ep2 * s2 + 14 * p.ep2 * c2) * l2 * l2 * c2 * c2 / 120;
  return {Y * l2 * s * c * nuk + k0 * S, X * nuk * c * l};
}

GeoPoint plain_to_geographic_from(const GridProjection& p, double phi1, double E) {
  const double a = semi_major_axis, k0 = central_scale_factor, e = p.e;
  const double t = std::tan(phi1), t2 = t * t;
  const double eta2 = (std::cos(phi1) * std::cos(phi1) / (1 - e * e)) * e * e;
  const double w = 1 - std::sin(phi1) * std::sin(phi1) * e * e;
  const double rho = a * (1 - e * e) / std::pow(w, 1.5);
  const double nu = a / std::sqrt(w), nu2 = nu * nu, rn = rho * nu;
  const double P4 = 5 + 3 * t2 + eta2 - 4 * std::pow(eta2, 2) - 9 * t2 * eta2;
  const double P6 = 61 + 90 * t2 + 46 * eta2 - 3 * std::pow(eta2, 2) - 252 * t2 * eta2 + 45 * std::pow(t2, 2) -
                    90 * std::pow(t2, 2) * eta2 - 66 * t2 * std::pow(eta2, 2) + 100 * std::pow(eta2, 3) +
                    88 * std::pow(eta2, 4) + 225 * std::pow(t2, 2) * std::pow(eta2, 2) -
                    192 * t2 * std::pow(eta2, 4) + 84 * t2 * std::pow(eta2, 3);
  const double P8 = 1385 + 3633 * t2 + 4095 * std::pow(t2, 2) + 1575 * std::pow(t2, 3);
  const double X2 = (E / (k0 * k0)) * E;
  const double dphi = t * (-X2 * 0.5 / rn + std::pow(X2, 2) * P4 / (24 * nu2 * rn) -
                           std::pow(X2, 3) * P6 / (720 * std::pow(nu2, 2) * rn) +
                           std::pow(X2, 4) * P8 / (std::pow(nu2, 3) * rn) * 2.48015873015873E-05);
  const double Q = E / (k0 * nu);
  const double Q3 = 1 + 2 * t2 + eta2;
  const double Q5 = 5 + 6 * eta2 - 3 * std::pow(eta2, 2) + 28 * t2 + 8 * t2 * eta2 - 4 * std::pow(eta2, 3) +
                    24 * std::pow(t2, 2) + 4 * t2 * std::pow(eta2, 2) + 24 * t2 * std::pow(eta2, 3);
  const double Q7 = 61 + 662 * t2 + 1320 * std::pow(t2, 2) + 720 * std::pow(t2, 3);
  const double dlambda =
      (Q - std::pow(Q, 3) * Q3 / 6 - std::pow(Q, 7) * Q7 / 5040 + std::pow(Q, 5) * Q5 / 120) / std::cos(phi1);
  return {(dphi + phi1) / degree_factor, -(p.lambda0 + dlambda) / degree_factor};
}

// The footpoint search on the published arc, with the C library's sines.
double plain_footpoint_latitude(const GridProjection& p, double northing) {
  const double target = northing / central_scale_factor;
  const auto residual = [&](double phi) {
    return target - (p.A0 * phi - p.B0 * std::sin(2 * phi) - p.D0 * std::sin(6 * phi) + p.C0 * std::sin(4 * phi) +
                     p.E0 * std::sin(8 * phi));
  };
  return detail::secant_search(residual, footpoint_start_low, footpoint_start_high, footpoint_step_tolerance,
                               footpoint_residual_tolerance, footpoint_iteration_limit)
      .x;
}

// How many units in the last place of `expected` lie between the two.
double units_in_the_last_place(double value, double expected) {
  if (value == expected) return 0;
  const double unit = std::nextafter(std::fabs(expected), std::numeric_limits<double>::infinity()) - std::fabs(expected);
  return std::fabs(value - expected) / unit;
}

struct ForwardCase {
  double latitude;
  double longitude;
  double northing;
  double easting;
};

TEST(to_grid, gives_the_published_grid_positions) {
  const ForwardCase cases[] = {
      {40, 105, 4427.547180, 0},
      {40, 107.9, 4431.576306, -247.568199},  // west of the central meridian: negative easting
      {45, 102.1, 4986.825237, 228.571233},
  };
  const GridProjection p = setup_projection(105);
  for (const ForwardCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.latitude << ", " << c.longitude);
    const GridPoint g = to_grid(p, c.latitude, c.longitude);
    EXPECT_NEAR(g.northing, c.northing, km_tolerance);
    EXPECT_NEAR(g.easting, c.easting, km_tolerance);
  }
  EXPECT_EQ(to_grid(p, 40, 105).easting, 0.0);  // on the central meridian, exactly
}

TEST(meridian_arc, gives_the_published_lengths) {
  const GridProjection p = setup_projection(105);
  EXPECT_NEAR(meridian_arc(p, 40 * degree_factor), 4429.318908, km_tolerance);
  EXPECT_NEAR(meridian_arc(p, footpoint_start_high), 10001.888044, km_tolerance);
  EXPECT_EQ(meridian_arc(p, 0), 0.0);
}

TEST(setup_projection, captures_the_central_meridian) {
  double central_meridian = 105;
  GridProjection p = setup_projection(central_meridian);
  central_meridian = 111;  // the caller's value moves on; the projection does not
  EXPECT_EQ(to_grid(p, 40, 105).easting, 0.0);
  EXPECT_NEAR(to_geographic(p, 4427.547180, 0).longitude, 105, degree_tolerance);
  p = setup_projection(central_meridian);
  EXPECT_EQ(to_grid(p, 40, 111).easting, 0.0);
  EXPECT_NEAR(to_geographic(p, 4427.547180, 0).longitude, 111, degree_tolerance);
}

TEST(to_grid, matches_the_published_formulas_term_for_term) {
  const GridProjection p = setup_projection(105);
  for_each_sheet_point(105, [&](double latitude, double longitude) {
    const GridPoint fast = to_grid(p, latitude, longitude);
    const GridPoint plain = plain_to_grid(p, latitude, longitude);
    ASSERT_NEAR(fast.northing, plain.northing, 1e-9) << latitude << ", " << longitude;
    ASSERT_NEAR(fast.easting, plain.easting, 1e-9) << latitude << ", " << longitude;
  });
}

TEST(to_geographic, matches_the_published_formulas_term_for_term) {
  const GridProjection p = setup_projection(105);
  for_each_sheet_point(105, [&](double latitude, double longitude) {
    const GridPoint grid = to_grid(p, latitude, longitude);
    const GeoPoint fast = to_geographic(p, grid.northing, grid.easting);
    const GeoPoint plain = plain_to_geographic_from(p, footpoint_latitude(p, grid.northing), grid.easting);
    // Far below the round-trip tolerance, so that even the smallest series term is checked.
    ASSERT_NEAR(fast.latitude, plain.latitude, 1e-12) << latitude << ", " << longitude;
    ASSERT_NEAR(fast.longitude, plain.longitude, 1e-12) << latitude << ", " << longitude;
  });
}

// Both conversions against the published formulas, on a dense grid over the sheet region and a wide
// band around it (10 to 70 north, 10 degrees either side of the central meridian): the regrouped
// arithmetic, the sines turned from a table and the passes run ahead differ from them only in the
// last few digits, and the footpoint search stops in the same pass.
TEST(conversions, match_the_published_formulas_to_a_few_units_in_the_last_place_on_a_dense_grid) {
  constexpr double allowed_units = 8;
  const GridProjection p = setup_projection(105);
  double worst_forward = 0;
  double worst_inverse = 0;
  for (int row = 0; row <= 600; ++row) {
    for (int column = -100; column <= 100; ++column) {
      const double latitude = 10 + row * 0.1;
      const double longitude = 105 + column * 0.1;
      const GridPoint fast = to_grid(p, latitude, longitude);
      const GridPoint plain = plain_to_grid(p, latitude, longitude);
      worst_forward = std::max({worst_forward, units_in_the_last_place(fast.northing, plain.northing),
                                units_in_the_last_place(fast.easting, plain.easting)});
      const GeoPoint back = to_geographic(p, plain.northing, plain.easting);
      const GeoPoint plain_back =
          plain_to_geographic_from(p, plain_footpoint_latitude(p, plain.northing), plain.easting);
      worst_inverse = std::max({worst_inverse, units_in_the_last_place(back.latitude, plain_back.latitude),
                                units_in_the_last_place(back.longitude, plain_back.longitude)});
    }
  }
  RecordProperty("forward_units", std::to_string(worst_forward));
  RecordProperty("inverse_units", std::to_string(worst_inverse));
  EXPECT_LE(worst_forward, allowed_units);
  EXPECT_LE(worst_inverse, allowed_units);
}

// The search takes its arcs from a table of series within the footpoints of the globe and from the
// sine series beyond them (south of the equator, past the pole): both agree with the published arc.
TEST(footpoint_latitude, agrees_with_the_search_on_the_published_arc_inside_and_outside_the_table) {
  const GridProjection p = setup_projection(105);
  double worst = 0;
  for (double northing = -3000; northing <= 12000; northing += 0.37) {
    const double plain = plain_footpoint_latitude(p, northing);
    worst = std::max(worst, std::fabs(footpoint_latitude(p, northing) - plain) / std::max(std::fabs(plain), 1e-3));
  }
  EXPECT_LE(worst, 4 * std::numeric_limits<double>::epsilon());
}

TEST(to_geographic, origin_is_the_central_meridian_at_the_equator_found_in_the_second_pass) {
  const GridProjection p = setup_projection(105);
  const GeoPoint g = to_geographic(p, 0, 0);
  EXPECT_NEAR(g.latitude, 0, degree_tolerance);
  EXPECT_NEAR(g.longitude, 105, degree_tolerance);
  EXPECT_EQ(detail::footpoint_search(p, 0).iterations, 2);
}

TEST(to_geographic, round_trip_returns_every_sheet_point) {
  for (double central_meridian : {105.0, 3.0, 87.0, -75.0}) {
    SCOPED_TRACE(::testing::Message() << "central meridian " << central_meridian);
    const GridProjection p = setup_projection(central_meridian);
    double worst = 0;
    for_each_sheet_point(central_meridian, [&](double latitude, double longitude) {
      const GridPoint grid = to_grid(p, latitude, longitude);
      const GeoPoint back = to_geographic(p, grid.northing, grid.easting);
      worst = std::max({worst, std::fabs(back.latitude - latitude), std::fabs(back.longitude - longitude)});
    });
    EXPECT_LE(worst, degree_tolerance);
  }
}

// The search as written stops in its third or fourth pass in the sheet region (the fourth south of
// about 36.2 degrees), in its second at the equator.
TEST(footpoint_search, stops_in_the_passes_measured_for_the_loop_as_written) {
  const GridProjection p = setup_projection(105);
  struct PassCase {
    double latitude;
    int passes;
  };
  const PassCase cases[] = {{0, 2}, {10, 3}, {30, 4}, {36, 4}, {36.25, 3}, {40, 3}, {48, 3}, {80, 3}};
  for (const PassCase& c : cases)
    EXPECT_EQ(detail::footpoint_search(p, to_grid(p, c.latitude, 105).northing).iterations, c.passes)
        << c.latitude;

  std::set<int> passes_seen;
  for_each_sheet_point(105, [&](double latitude, double longitude) {
    passes_seen.insert(detail::footpoint_search(p, to_grid(p, latitude, longitude).northing).iterations);
  });
  EXPECT_EQ(passes_seen, (std::set<int>{3, 4}));
}

// PROJ's exact transverse Mercator on the same ellipsoid, scale and central meridian, in km.
class ExactTransverseMercator {
 public:
  explicit ExactTransverseMercator(double central_meridian_west) {
    const std::string definition =
        "+proj=etmerc +ellps=clrk66 +k=0.9996 +units=km +lon_0=" + std::to_string(-central_meridian_west);
    context_ = proj_context_create();
    transform_ = proj_create(context_, definition.c_str());
  }
  ~ExactTransverseMercator() {
    proj_destroy(transform_);
    proj_context_destroy(context_);
  }
  ExactTransverseMercator(const ExactTransverseMercator&) = delete;
  ExactTransverseMercator& operator=(const ExactTransverseMercator&) = delete;

  bool ready() const { return transform_ != nullptr; }
  GridPoint to_grid(double latitude, double longitude_west) const {
    const PJ_COORD in = proj_coord(proj_torad(-longitude_west), proj_torad(latitude), 0, 0);
    const PJ_COORD out = proj_trans(transform_, PJ_FWD, in);
    return {out.enu.n, out.enu.e};
  }

 private:
  PJ_CONTEXT* context_ = nullptr;
  PJ* transform_ = nullptr;
};

TEST(to_grid, agrees_with_the_exact_transverse_mercator_to_a_tenth_of_a_millimetre) {
  constexpr double metres_per_km = 1000;
  constexpr double largest_allowed_metres = 1e-4;
  for (double central_meridian : {105.0, 75.0}) {
    const GridProjection p = setup_projection(central_meridian);
    const ExactTransverseMercator exact(central_meridian);
    ASSERT_TRUE(exact.ready());
    double largest_metres = 0;
    for_each_sheet_point(central_meridian, [&](double latitude, double longitude) {
      const GridPoint ours = to_grid(p, latitude, longitude);
      const GridPoint reference = exact.to_grid(latitude, longitude);
      largest_metres = std::max({largest_metres, std::fabs(ours.northing - reference.northing) * metres_per_km,
                                 std::fabs(ours.easting - reference.easting) * metres_per_km});
    });
    RecordProperty("largest_difference_m", std::to_string(largest_metres));
    EXPECT_LE(largest_metres, largest_allowed_metres) << "central meridian " << central_meridian;
  }
}

// Every allocation of this test binary is counted (testing/allocation_counter), so a conversion
// that starts allocating is caught.
TEST(conversions, allocate_nothing) {
  const GridProjection p = setup_projection(105);
  const long before = testing::allocation_count();
  double sum = 0;
  for_each_sheet_point(105, [&](double latitude, double longitude) {
    const GridPoint grid = to_grid(p, latitude, longitude);
    sum += to_geographic(p, grid.northing, grid.easting).latitude;
  });
  EXPECT_EQ(testing::allocation_count() - before, 0);
  EXPECT_GT(sum, 0);
}

// Out-of-range arithmetic is an overflow, never an infinity or NaN handed on to a record or plotter.
TEST(conversions, refuse_to_return_a_number_that_is_not_finite) {
  const GridProjection p = setup_projection(105);
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr int overflow = textio::failure_codes::overflow;
  EXPECT_EQ(failure_of([&] { to_grid(p, 40, 1e300); }), overflow);
  EXPECT_EQ(failure_of([&] { to_grid(p, nan, 105); }), overflow);
  EXPECT_EQ(failure_of([&] { to_geographic(p, 4000, 1e200); }), overflow);
  EXPECT_EQ(failure_of([&] { to_geographic(p, nan, 0); }), overflow);
  // Infinities leave the sine and arc tables for the general formulas and end as overflows too.
  constexpr double inf = std::numeric_limits<double>::infinity();
  for (const double infinity : {inf, -inf}) {
    EXPECT_EQ(failure_of([&] { to_grid(p, infinity, 105); }), overflow) << infinity;
    EXPECT_EQ(failure_of([&] { to_geographic(p, infinity, 0); }), overflow) << infinity;
  }
  EXPECT_EQ(failure_of([&] { to_grid(p, 89.9999, 105); }), 0);  // near the pole is still a number
  EXPECT_EQ(failure_of([&] { to_geographic(p, 20000, 100); }), 0);  // past the pole's arc, beyond the tables
}

}  // namespace
}  // namespace mapsheet::geodesy
