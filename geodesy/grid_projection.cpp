#include "geodesy/grid_projection.h"

#include <cmath>

#include "geodesy/angle_turn.h"
#include "textio/failure.h"

// Performance-critical: this runs for every digitized vertex and plotted point; benchmark any change
// with bench/projection_bench. Where an expression is regrouped for speed, its plain form stands in
// the comment beside it; the regrouping changes results only in their last digits.

namespace mapsheet::geodesy {
namespace {

constexpr double a = semi_major_axis;
constexpr double b = semi_minor_axis;
constexpr double k0 = central_scale_factor;
constexpr double degrees_per_radian = 1 / degree_factor;
// Map sheets stop their footpoint search in the third or fourth pass, which of the two varying from
// point to point: the first four run ahead of their stop (secant_solve.h). A re-evaluation at the
// last latitude turns the remembered sines by zero, which leaves them as they are.
constexpr int footpoint_passes_ahead = 4;

// Division as the system does it: an exactly zero divisor is failure 11, never an infinity.
double checked_divisor(double divisor) {
  if (divisor == 0) textio::raise_failure(textio::failure_codes::division_by_zero);
  return divisor;
}

// Arithmetic that ran out of range shows as a non-finite result; the system calls that an overflow,
// so no infinity or NaN ever reaches a record or a plotter line.
void require_finite(double first, double second) {
  if (!std::isfinite(first) || !std::isfinite(second)) textio::raise_failure(textio::failure_codes::overflow);
}

// Meridian arc (km) from phi (radians) and the sine and cosine of 2 phi.
//   Plain form: S(phi) = A0 phi - B0 sin(2phi) - D0 sin(6phi) + C0 sin(4phi) + E0 sin(8phi).
//   sin(2k phi) = sin(2phi) U(k-1, cos(2phi)) with the Chebyshev polynomials U0 = 1, U1 = 2x,
//   U2 = 4x^2 - 1, U3 = 8x^3 - 4x, so the four sines fold into one cubic in x = cos(2phi).
double arc_cubic(const GridProjection& p, double x) {
  const double* k = p.arc_cubic;
  return (k[0] + x * k[1]) + x * x * (k[2] + x * k[3]);
}

double arc_from_double_angle(const GridProjection& p, double phi, SineCosine twice_phi) {
  return p.A0 * phi + twice_phi.sine * arc_cubic(p, twice_phi.cosine);
}

// Sine and cosine from the nearest of a table of angles whose sines and cosines the C library gave
// once, turned the rest of the way by angle addition (angle_turn.h). Latitudes and twice them lie in
// the table's range; any other angle goes to the C library.
constexpr double trig_table_step = 2 * largest_turn;  // no angle is more than largest_turn from a node
constexpr int trig_table_nodes = 208;                 // 0 to 3.23 radians: past pi, for twice a latitude

struct TrigTable {
  SineCosine node[trig_table_nodes];
};

const TrigTable& trig_table() {
  static const TrigTable table = [] {
    TrigTable made{};
    for (int k = 0; k < trig_table_nodes; ++k) made.node[k] = sine_cosine(k * trig_table_step);
    return made;
  }();
  return table;
}

SineCosine table_sine_cosine(double angle) {
  const double position = angle * (1 / trig_table_step);
  // Written so that NaN, which compares false, goes to the C library too.
  if (!(position >= 0 && position < trig_table_nodes - 1)) return sine_cosine(angle);
  const int k = static_cast<int>(position + 0.5);
  return turned(trig_table().node[k], angle - k * trig_table_step);
}

SineCosine double_angle(SineCosine single) {
  const auto [s, c] = single;
  return {2 * s * c, (c - s) * (c + s)};
}

}  // namespace

GridProjection setup_projection(double central_meridian) {
  GridProjection p;
  p.central_meridian = central_meridian;
  p.e = std::sqrt(a * a - b * b) / a;
  p.e2 = p.e * p.e;
  p.ep2 = (a * a - b * b) / (b * b);
  p.n = (a - b) / (a + b);
  const double n = p.n;
  const double n2 = n * n;
  const double n3 = n * n2;
  const double n4 = n2 * n2;
  const double n5 = n4 * n;
  p.A0 = a * (1 - n + 1.25 * (n2 - n3) + 1.265625 * (n4 - n5));
  p.B0 = 1.5 * a * (n - n2 + 0.875 * (n3 - n4) + 0.859375 * n5);
  p.C0 = 0.9375 * a * (n2 - n3 + 0.75 * (n4 - n5));
  p.D0 = a * 35 * (n3 - n4 + 0.6875 * n5) / 48;
  p.E0 = 0.615234375 * a * (n4 - n5);
  p.lambda0 = central_meridian * system_signs.longitude * degree_factor;
  p.lambda0_degrees = p.lambda0 / degree_factor;
  p.ep2_9 = 9 * p.ep2;
  p.ep2_sq_4 = 4 * p.ep2 * p.ep2;
  p.ep2_270 = 270 * p.ep2;
  p.ep2_330 = 330 * p.ep2;
  p.ep2_14 = 14 * p.ep2;
  p.ep2_58 = 58 * p.ep2;
  // The arc's sine coefficients b1..b4 = -B0, C0, -D0, E0, regrouped by powers of cos(2phi).
  p.arc_cubic[0] = -p.B0 + p.D0;         // b1 - b3
  p.arc_cubic[1] = 2 * p.C0 - 4 * p.E0;  // 2 b2 - 4 b4
  p.arc_cubic[2] = -4 * p.D0;            // 4 b3
  p.arc_cubic[3] = 8 * p.E0;             // 8 b4
  p.start_high_arc = meridian_arc(p, footpoint_start_high);
  p.e2_over_one_less_e2 = p.e2 / (1 - p.e2);
  p.inverse_a2_one_less_e2 = 1 / (a * a * (1 - p.e2));
  return p;
}

double meridian_arc(const GridProjection& p, double phi) {
  return arc_from_double_angle(p, phi, sine_cosine(2 * phi));
}

GridPoint to_grid(const GridProjection& p, double latitude, double longitude) {
  const double phi = latitude * system_signs.latitude * degree_factor;
  const double lambda = longitude * system_signs.longitude * degree_factor;
  const double l = lambda - p.lambda0;  // longitude from the central meridian, radians east
  const double l2 = l * l;

  const SineCosine trig = table_sine_cosine(phi);
  const auto [s, c] = trig;
  const double s2 = s * s;
  const double c2 = c * c;
  const double t2 = s2 / checked_divisor(c2);  // tan^2(phi); plain form t = s / c, t2 = t * t

  const double nu = a / std::sqrt(1 - s2 * p.e2);  // radius of curvature in the prime vertical
  const double nuk = nu * k0;
  const double arc = arc_from_double_angle(p, phi, double_angle(trig));  // meridian arc from the equator

  const double u = l2 * c2;  // (l cos phi)^2: the higher terms of both series are its powers
  const double u2 = u * u;

  // Northing: the meridian arc plus the series for the offset from the central meridian.
  //   Plain form: Y = 0.5 + (9ep2 c2 + 4ep2^2 c2^2 - t2 + 5) l2 c2 / 24
  //                       + (61 - 58t2 + t2^2 - 330ep2 s2 + 270ep2 c2) l2^2 c2^2 / 720
  //               northing = Y l2 s c nuk + k0 S(phi)
  const double northing_term4 = (p.ep2_9 * c2 + p.ep2_sq_4 * c2 * c2 - t2 + 5) * u * (1.0 / 24);
  const double northing_term6 = (61 - 58 * t2 + t2 * t2 - p.ep2_330 * s2 + p.ep2_270 * c2) * u2 * (1.0 / 720);
  const double northing_bracket = 0.5 + northing_term4 + northing_term6;
  const double northing = northing_bracket * l2 * s * c * nuk + k0 * arc;

  // Easting: the series for the distance across the meridian.
  //   Plain form: X = 1 + (ep2 c2 - t2 + 1) l2 c2 / 6
  //                     + (5 - 18t2 + t2^2 - 58ep2 s2 + 14ep2 c2) l2^2 c2^2 / 120
  //               easting = X nuk c l
  const double easting_term3 = (p.ep2 * c2 - t2 + 1) * u * (1.0 / 6);
  const double easting_term5 = (5 - 18 * t2 + t2 * t2 - p.ep2_58 * s2 + p.ep2_14 * c2) * u2 * (1.0 / 120);
  const double easting_bracket = 1 + easting_term3 + easting_term5;
  const double easting = easting_bracket * nuk * c * l;

  require_finite(northing, easting);
  return {northing, easting};
}

namespace {

// From its second pass on, the footpoint search evaluates latitudes each within a small turn of the
// one before, and the footpoint lies within a small turn of them. One sincos at the first latitude
// that is not (the anchor) then serves the whole search and the footpoint: the other sines come by
// turning a known pair (angle_turn.h).
struct FootpointTrig {
  bool known = false;
  double anchor = 0;             // latitude last given to sincos, radians
  SineCosine anchor_trig{0, 1};  // its sine and cosine
  double last = 0;               // latitude evaluated last, radians
  SineCosine twice_last{0, 1};   // sine and cosine of 2 * last
};

// Sine and cosine of 2 phi for the arc at phi (radians), remembered in `trig`.
SineCosine twice_latitude_trig(FootpointTrig& trig, double phi) {
  const double turn = 2 * (phi - trig.last);
  SineCosine twice;
  if (trig.known && std::fabs(turn) <= largest_turn) {
    twice = turned(trig.twice_last, turn);
  } else {
    trig.known = true;
    trig.anchor = phi;
    trig.anchor_trig = table_sine_cosine(phi);
    twice = double_angle(trig.anchor_trig);
  }
  trig.last = phi;
  trig.twice_last = twice;
  return twice;
}

// Sine and cosine of the footpoint latitude phi (radians), from the anchor when it is near.
SineCosine latitude_trig(const FootpointTrig& trig, double phi) {
  const double turn = phi - trig.anchor;
  if (trig.known && std::fabs(turn) <= largest_turn) return turned(trig.anchor_trig, turn);
  return table_sine_cosine(phi);
}

detail::SecantResult footpoint_search_tracked(const GridProjection& p, double northing, FootpointTrig& trig) {
  const double target = northing * (1 / k0);  // meridian arc of the footpoint, km; plain form northing / k0
  const auto residual = [&](double phi) {
    // Every search starts from the same two latitudes; their arcs are known without a sine.
    if (phi == footpoint_start_low) return target;  // S(0) = 0
    if (phi == footpoint_start_high) return target - p.start_high_arc;
    // Plain form target - S(phi), with S's largest term taken off first: it does not wait for the sines.
    const SineCosine twice = twice_latitude_trig(trig, phi);
    return (target - p.A0 * phi) - twice.sine * arc_cubic(p, twice.cosine);
  };
  return detail::secant_search<footpoint_passes_ahead>(residual, footpoint_start_low, footpoint_start_high,
                                                      footpoint_step_tolerance, footpoint_residual_tolerance,
                                                      footpoint_iteration_limit);
}

}  // namespace

namespace detail {
[[gnu::flatten]] SecantResult footpoint_search(const GridProjection& p, double northing) {
  FootpointTrig trig;
  return footpoint_search_tracked(p, northing, trig);
}
}  // namespace detail

double footpoint_latitude(const GridProjection& p, double northing) {
  return detail::footpoint_search(p, northing).x;
}

// Flattened so the secant search, its residual and the trig they carry stay in registers.
[[gnu::flatten]] GeoPoint to_geographic(const GridProjection& p, double northing, double easting) {
  FootpointTrig trig;
  const double phi1 = footpoint_search_tracked(p, northing, trig).x;  // footpoint latitude, radians
  const auto [sin_phi1, cos_phi1] = latitude_trig(trig, phi1);
  const double inverse_cos_phi1 = 1 / checked_divisor(cos_phi1);
  const double t = sin_phi1 * inverse_cos_phi1;                      // tan(phi1)
  const double t2 = t * t;
  const double t4 = t2 * t2;
  const double t6 = t4 * t2;

  // Plain form: eta2 = (cos^2(phi1) / (1 - e^2)) e^2, that is ep2 cos^2(phi1).
  const double eta2 = cos_phi1 * cos_phi1 * p.e2_over_one_less_e2;
  const double eta4 = eta2 * eta2;  // eta2^2
  const double eta8 = eta4 * eta4;  // eta2^4

  // Radii of curvature at the footpoint, with w = 1 - e^2 sin^2(phi1):
  //   rho = a (1 - e^2) / w^1.5 (in the meridian), nu = a / sqrt(w) (in the prime vertical).
  // The series need only 1 / (rho nu) = w^2 / (a^2 (1 - e^2)), 1 / nu^2 = w / a^2 and
  // 1 / nu = sqrt(w) / a, which take no division. w lies between 1 - e^2 and 1 whatever the
  // latitude, so the divisor rho nu is never zero and needs no check.
  const double w = 1 - sin_phi1 * sin_phi1 * p.e2;
  const double root_w = std::sqrt(w);
  const double inverse_rn = w * w * p.inverse_a2_one_less_e2;
  const double inverse_nu2 = w * (1 / (a * a));
  const double inverse_nu = root_w * (1 / a);

  // Latitude series: coefficients of the 4th, 6th and 8th powers of the easting.
  const double P4 = 5 + 3 * t2 + eta2 - 4 * eta4 - 9 * t2 * eta2;
  // Plain form: P6 = 61 + 90t2 + 46eta2 - 3eta2^2 - 252t2 eta2 + 45t2^2 - 90t2^2 eta2 - 66t2 eta2^2
  //                  + 100eta2^3 + 88eta2^4 + 225t2^2 eta2^2 - 192t2 eta2^4 + 84t2 eta2^3,
  // here grouped by powers of eta2.
  const double P6_eta0 = 61 + 90 * t2 + 45 * t4;
  const double P6_eta1 = 46 - 252 * t2 - 90 * t4;
  const double P6_eta2 = -3 - 66 * t2 + 225 * t4;
  const double P6_eta3 = 100 + 84 * t2;
  const double P6_eta4 = 88 - 192 * t2;
  const double P6 = (P6_eta0 + eta2 * P6_eta1) + (eta4 * (P6_eta2 + eta2 * P6_eta3) + eta8 * P6_eta4);
  const double P8 = 1385 + 3633 * t2 + 4095 * t4 + 1575 * t6;

  // Plain form: dphi = t ( -X2 0.5 / rn + X2^2 P4 / (24 nu2 rn) - X2^3 P6 / (720 nu2^2 rn)
  //                        + X2^4 P8 / (nu2^3 rn) 2.48015873015873E-05 ), the last factor 1/40320;
  // here t X2 / rn times a polynomial in r = X2 / nu2.
  const double X2 = (easting * (1 / (k0 * k0))) * easting;
  const double r = X2 * inverse_nu2;
  const double r2 = r * r;
  const double series = (-0.5 + r * P4 * (1.0 / 24)) + r2 * (-P6 * (1.0 / 720) + r * P8 * 2.48015873015873E-05);
  // Plain form: latitude = (dphi + phi1) / degree factor, here by multiplying each part by its
  // inverse, which the compiler forms once.
  const double dphi_per_series = t * X2 * inverse_rn;
  const double latitude =
      (phi1 * degrees_per_radian + dphi_per_series * degrees_per_radian * series) * system_signs.latitude;

  // Longitude series: coefficients of the 3rd, 5th and 7th powers of Q.
  const double Q = easting * (1 / k0) * inverse_nu;  // plain form E / (k0 nu)
  const double Q3 = 1 + 2 * t2 + eta2;
  // Plain form: Q5 = 5 + 6eta2 - 3eta2^2 + 28t2 + 8t2 eta2 - 4eta2^3 + 24t2^2 + 4t2 eta2^2 + 24t2 eta2^3,
  // here grouped by powers of eta2.
  const double Q5_eta0 = 5 + 28 * t2 + 24 * t4;
  const double Q5_eta1 = 6 + 8 * t2;
  const double Q5_eta2 = -3 + 4 * t2;
  const double Q5_eta3 = -4 + 24 * t2;
  const double Q5 = (Q5_eta0 + eta2 * Q5_eta1) + eta4 * (Q5_eta2 + eta2 * Q5_eta3);
  const double Q7 = 61 + 662 * t2 + 1320 * t4 + 720 * t6;
  // Plain form: dlambda = (Q - Q^3 Q3 / 6 - Q^7 Q7 / 5040 + Q^5 Q5 / 120) / cos(phi1);
  // here Q times a polynomial in Q^2.
  const double q2 = Q * Q;
  const double q4 = q2 * q2;
  // Plain form: longitude = (lambda0 + dlambda) / degree factor, split as the latitude is.
  const double dlambda_per_series = Q * inverse_cos_phi1;
  const double dlambda_series = (1 - q2 * Q3 * (1.0 / 6)) + q4 * (Q5 * (1.0 / 120) - q2 * Q7 * (1.0 / 5040));
  const double longitude =
      (p.lambda0_degrees + dlambda_per_series * degrees_per_radian * dlambda_series) * system_signs.longitude;

  require_finite(latitude, longitude);
  return {latitude, longitude};
}

}  // namespace mapsheet::geodesy
