#include "geodesy/grid_projection.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "geodesy/angle_turn.h"
#include "textio/failure.h"

// Performance-critical: this runs for every digitized vertex and plotted point; benchmark any change
// with bench/projection_bench. Where an expression is regrouped for speed, its plain form stands in
// the comment beside it; the regrouping changes results only in their last digits.

namespace mapsheet::geodesy {

// The projection's speed constants, for this file's conversions alone.
struct ProjectionSpeed {
  static const GridProjection::Speed& of(const GridProjection& p) { return p.speed_; }
  static GridProjection::Speed& of(GridProjection& p) { return p.speed_; }
};
namespace {

constexpr double a = semi_major_axis;
constexpr double b = semi_minor_axis;
constexpr double k0 = central_scale_factor;
constexpr double ep2 = (a * a - b * b) / (b * b);  // second eccentricity squared
constexpr double degrees_per_radian = 1 / degree_factor;
// Map sheets stop their footpoint search in the third or fourth pass, which of the two varying from
// point to point: the first four run ahead of their stop (secant_solve.h). A re-evaluation at the
// last latitude works from the same table node, so it gives the same residual again.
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
  const double* k = ProjectionSpeed::of(p).arc_cubic;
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

[[gnu::noinline, gnu::cold]] TrigTable make_trig_table() {
  TrigTable made{};
  for (int k = 0; k < trig_table_nodes; ++k) made.node[k] = sine_cosine(k * trig_table_step);
  return made;
}

const TrigTable& trig_table() {
  static const TrigTable table = make_trig_table();
  return table;
}

// The nearest node is found by rounding the angle itself, without conversions to an integer and
// back: adding and taking away 1.5 * 2^46 rounds an angle below 2^45 to the nearest multiple of the
// step (the doubles from 2^46 to 2^47 lie one step apart), and the index is the count of steps in
// the sum's last bits. That rounding sends a tie to the even node; the upper one is taken, as the
// table has always been read.
constexpr double trig_node_rounder = 0x1.8p46;

SineCosine table_sine_cosine(double angle) {
  // Written so that NaN, which compares false, goes to the C library too.
  if (!(angle >= 0 && angle < (trig_table_nodes - 1) * trig_table_step)) return sine_cosine(angle);
  const double rounded = angle + trig_node_rounder;
  std::uint64_t k = std::bit_cast<std::uint64_t>(rounded) - std::bit_cast<std::uint64_t>(trig_node_rounder);
  double turn = angle - (rounded - trig_node_rounder);
  if (turn == trig_table_step / 2) {
    k += 1;
    turn = -trig_table_step / 2;
  }
  return turned(trig_table().node[k], turn);
}

// Two doubles worked side by side, each lane as a double of its own (IEEE operations lane by lane,
// so the same results), in one instruction where the machine has one.
using Pair = double __attribute__((vector_size(16)));

SineCosine double_angle(SineCosine single) {
  const auto [s, c] = single;
  return {2 * s * c, (c - s) * (c + s)};
}

// to_grid's series terms as polynomials in c2 = cos^2(phi), by t2 c2 = s2 = 1 - c2 (coefficients of
// c2^0, c2^1, ...; each term is then l2 or l2^2 times its polynomial), which takes about a third
// fewer operations than the terms as published:
//   (9ep2 c2 + 4ep2^2 c2^2 - t2 + 5) c2 / 24 = (-1 + 6c2 + 9ep2 c2^2 + 4ep2^2 c2^3) / 24
//   (61 - 58t2 + t2^2 - 330ep2 s2 + 270ep2 c2) c2^2 / 720 = (1 - 60c2 + (120 - 330ep2) c2^2 + 600ep2 c2^3) / 720
//   (ep2 c2 - t2 + 1) c2 / 6 = (-1 + 2c2 + ep2 c2^2) / 6
//   (5 - 18t2 + t2^2 - 58ep2 s2 + 14ep2 c2) c2^2 / 120 = (1 - 20c2 + (24 - 58ep2) c2^2 + 72ep2 c2^3) / 120
// Each term is still added to its bracket on its own, in the published order, so the brackets
// round as before; the terms themselves move only far below the bracket's last place (what
// cancels in a polynomial at some latitude is only a small part of the term).
// Worked in pairs, the northing's term in the first lane, the easting's in the second (the
// easting's 3rd-order term has no c2^3: its zero there adds nothing).
constexpr Pair northing_term4_easting_term3_c2[] = {
    {-1.0 / 24, -1.0 / 6}, {6.0 / 24, 2.0 / 6}, {9 * ep2 / 24, ep2 / 6}, {4 * ep2 * ep2 / 24, 0}};
constexpr Pair northing_term6_easting_term5_c2[] = {{1.0 / 720, 1.0 / 120},
                                                    {-60.0 / 720, -20.0 / 120},
                                                    {(120 - 330 * ep2) / 720, (24 - 58 * ep2) / 120},
                                                    {600 * ep2 / 720, 72 * ep2 / 120}};

// k[0] + k[1] x + k[2] x^2 + k[3] x^3, given x and x^2, lane by lane.
Pair series_cubic(const Pair (&k)[4], Pair x, Pair x2) {
  return (k[0] + k[1] * x) + x2 * (k[2] + k[3] * x);
}

}  // namespace

GridProjection setup_projection(double central_meridian) {
  GridProjection p;
  p.central_meridian = central_meridian;
  p.e = std::sqrt(a * a - b * b) / a;
  p.e2 = p.e * p.e;
  p.ep2 = ep2;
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
  auto& speed = ProjectionSpeed::of(p);
  speed.lambda0_degrees = p.lambda0 / degree_factor;
  // The arc's sine coefficients b1..b4 = -B0, C0, -D0, E0, regrouped by powers of cos(2phi).
  speed.arc_cubic[0] = -p.B0 + p.D0;         // b1 - b3
  speed.arc_cubic[1] = 2 * p.C0 - 4 * p.E0;  // 2 b2 - 4 b4
  speed.arc_cubic[2] = -4 * p.D0;            // 4 b3
  speed.arc_cubic[3] = 8 * p.E0;             // 8 b4
  speed.start_high_arc = meridian_arc(p, footpoint_start_high);
  speed.radians_per_arc_km = 1 / p.A0;
  speed.e2_over_one_less_e2 = p.e2 / (1 - p.e2);
  speed.inverse_a2_one_less_e2 = 1 / (a * a * (1 - p.e2));
  return p;
}

double meridian_arc(const GridProjection& p, double phi) {
  return arc_from_double_angle(p, phi, sine_cosine(2 * phi));
}

GridPoint to_grid(const GridProjection& p, double latitude, double longitude) {
  // Each sign taken into the factor: the same products (a sign change is exact), one operation less.
  const double phi = latitude * (system_signs.latitude * degree_factor);
  const double lambda = longitude * (system_signs.longitude * degree_factor);
  const double l = lambda - p.lambda0;  // longitude from the central meridian, radians east
  const double l2 = l * l;

  const SineCosine trig = table_sine_cosine(phi);
  const auto [s, c] = trig;
  const double s2 = s * s;
  const double c2 = c * c;
  // The series take tan^2(phi) = s2 / c2 only times c2, which is s2 = 1 - c2 (the terms below), so
  // the division is never made; a zero cosine still fails as that division did.
  checked_divisor(c2);

  const double nu = a / std::sqrt(1 - s2 * p.e2);  // radius of curvature in the prime vertical
  const double nuk = nu * k0;
  const double arc = arc_from_double_angle(p, phi, double_angle(trig));  // meridian arc from the equator

  // The northing's terms in the first lane of a Pair, the easting's in the second, each lane the
  // operations it took on its own.
  const Pair l2_pair = {l2, l2};
  const Pair l4_pair = l2_pair * l2_pair;
  const Pair c2_pair = {c2, c2};
  const Pair c4_pair = c2_pair * c2_pair;

  // Northing: the meridian arc plus the series for the offset from the central meridian.
  //   Plain form: Y = 0.5 + (9ep2 c2 + 4ep2^2 c2^2 - t2 + 5) l2 c2 / 24
  //                       + (61 - 58t2 + t2^2 - 330ep2 s2 + 270ep2 c2) l2^2 c2^2 / 720
  //               northing = Y l2 s c nuk + k0 S(phi)
  // Easting: the series for the distance across the meridian.
  //   Plain form: X = 1 + (ep2 c2 - t2 + 1) l2 c2 / 6
  //                     + (5 - 18t2 + t2^2 - 58ep2 s2 + 14ep2 c2) l2^2 c2^2 / 120
  //               easting = X nuk c l
  // here each term l2 or l2^2 times a polynomial in c2 (the terms above).
  const Pair terms4_3 = l2_pair * series_cubic(northing_term4_easting_term3_c2, c2_pair, c4_pair);
  const Pair terms6_5 = l4_pair * series_cubic(northing_term6_easting_term5_c2, c2_pair, c4_pair);
  const Pair brackets = (Pair{0.5, 1} + terms4_3) + terms6_5;
  const double northing = brackets[0] * l2 * s * c * nuk + k0 * arc;
  const double easting = brackets[1] * nuk * c * l;

  require_finite(northing, easting);
  return {northing, easting};
}

namespace {

// The footpoint search evaluates the meridian arc at latitudes that all lie near the first one it
// tries; the arc there comes from its Taylor series at the nearest of a table of latitudes, every
// k/64 radian. Seven terms reach the last digits within a node step: the eighth term is below
// 5e-16 km there (the arc's eighth derivative is below 5300 km). The arc's value and derivatives at
// the nodes come from the published sine series, worked once in extended precision.
constexpr double arc_node_step = trig_table_step;  // the sine table's nodes, so the footpoint's sines come from them
constexpr int arc_series_terms = 7;
constexpr int arc_table_nodes = 104;  // 0 to 1.61 radians: every footpoint, up to the search's upper start

struct ArcNode {
  double arc;                        // S(node), km
  double series[arc_series_terms];   // S^(n)(node) / n!, n = 1 .. 7, km per radian^n
};

struct ArcTable {
  ArcNode node[arc_table_nodes];
};

// S^(n)(x) / n! from S(x) = A0 x - B0 sin 2x + C0 sin 4x - D0 sin 6x + E0 sin 8x, where the n-th
// derivative of sin(m x) is m^n sin(m x + n pi/2).
ArcNode arc_node(const GridProjection& p, long double x) {
  const long double A0 = p.A0;
  const long double m[4] = {2, 4, 6, 8};
  const long double c[4] = {-p.B0, p.C0, -p.D0, p.E0};
  // sin(m x + n pi/2) for n = 0, 1, 2, 3 of each sine term: sin, cos, -sin, -cos.
  long double quarter_turns[4][4];
  for (int j = 0; j < 4; ++j) {
    const long double sine = sinl(m[j] * x);
    const long double cosine = cosl(m[j] * x);
    quarter_turns[j][0] = sine;
    quarter_turns[j][1] = cosine;
    quarter_turns[j][2] = -sine;
    quarter_turns[j][3] = -cosine;
  }
  ArcNode node{};
  long double arc = A0 * x;
  for (int j = 0; j < 4; ++j) arc += c[j] * quarter_turns[j][0];
  node.arc = static_cast<double>(arc);
  long double factorial = 1;
  for (int n = 1; n <= arc_series_terms; ++n) {
    factorial *= n;
    long double derivative = n == 1 ? A0 : 0;
    for (int j = 0; j < 4; ++j) derivative += c[j] * powl(m[j], n) * quarter_turns[j][n % 4];
    node.series[n - 1] = static_cast<double>(derivative / factorial);
  }
  return node;
}

// Made once, out of line: the conversions are flattened, and the making has no place in them.
[[gnu::noinline, gnu::cold]] ArcTable make_arc_table() {
  const GridProjection p = setup_projection(0);
  ArcTable made{};
  for (int k = 0; k < arc_table_nodes; ++k) made.node[k] = arc_node(p, k * static_cast<long double>(arc_node_step));
  return made;
}

// The arc depends on the ellipsoid alone, the same for every central meridian.
const ArcTable& arc_table() {
  static const ArcTable table = make_arc_table();
  return table;
}

// The table node the footpoint search works from: chosen from its target before the first pass (the
// first pass lands on target / A0 within the sine terms), and chosen again should a latitude leave
// it by more than a node step.
struct ArcNear {
  int k = -1;        // node index; -1 where the table does not reach
  double angle = 0;  // its latitude, radians
};

ArcNear nearest_arc_node(double phi) {
  const double position = phi * (1 / arc_node_step);
  // Written so that NaN, which compares false, leaves the table too.
  if (!(position >= 0 && position < arc_table_nodes - 1)) return {};
  const int k = static_cast<int>(position + 0.5);
  return {k, k * arc_node_step};
}

// target - S(phi), km, from the node near phi; latitudes the table does not reach go to the sine series.
double arc_residual(const GridProjection& p, ArcNear& near, double target, double phi) {
  double h = phi - near.angle;
  if (near.k < 0 || !(std::fabs(h) <= arc_node_step)) {
    near = nearest_arc_node(phi);
    if (near.k < 0) return target - meridian_arc(p, phi);
    h = phi - near.angle;
  }
  const ArcNode& node = arc_table().node[near.k];
  const double* d = node.series;
  // Plain form: S(node + h) = S(node) + d1 h + d2 h^2 + ... + d7 h^7, here grouped so the powers of
  // h are formed side by side and the largest terms go first.
  const double h2 = h * h;
  const double h4 = h2 * h2;
  const double low = ((target - node.arc) - d[0] * h) - h2 * (d[1] + h * d[2]);
  const double high = (d[3] + h * d[4]) + h2 * (d[5] + h * d[6]);
  return low - h4 * high;
}

detail::SecantResult footpoint_search_near(const GridProjection& p, double northing, ArcNear& near) {
  const double target = northing * (1 / k0);  // meridian arc of the footpoint, km; plain form northing / k0
  near = nearest_arc_node(target * ProjectionSpeed::of(p).radians_per_arc_km);
  const auto residual = [&](double phi) { return arc_residual(p, near, target, phi); };
  // Every search starts from the same two latitudes; their arcs are known without a sine: S(0) = 0.
  return detail::secant_search_from<footpoint_passes_ahead>(
      residual, footpoint_start_low, target, footpoint_start_high, target - ProjectionSpeed::of(p).start_high_arc,
      footpoint_step_tolerance, footpoint_residual_tolerance, footpoint_iteration_limit);
}

// Sine and cosine of the footpoint latitude phi (radians), turned from the node the search worked
// from, which lies within a node step.
SineCosine footpoint_trig(const ArcNear& near, double phi) {
  const double turn = phi - near.angle;
  if (near.k >= 0 && std::fabs(turn) <= largest_wide_turn) return turned_wide(trig_table().node[near.k], turn);
  return table_sine_cosine(phi);
}

}  // namespace

namespace detail {
[[gnu::flatten]] SecantResult footpoint_search(const GridProjection& p, double northing) {
  ArcNear near;
  return footpoint_search_near(p, northing, near);
}
}  // namespace detail

double footpoint_latitude(const GridProjection& p, double northing) {
  return detail::footpoint_search(p, northing).x;
}

// Flattened so the secant search, its residual and the trig they carry stay in registers.
[[gnu::flatten]] GeoPoint to_geographic(const GridProjection& p, double northing, double easting) {
  ArcNear near;
  const double phi1 = footpoint_search_near(p, northing, near).x;  // footpoint latitude, radians
  const auto [sin_phi1, cos_phi1] = footpoint_trig(near, phi1);
  const double inverse_cos_phi1 = 1 / checked_divisor(cos_phi1);
  const double t = sin_phi1 * inverse_cos_phi1;                      // tan(phi1)
  const double t2 = t * t;
  const double t4 = t2 * t2;
  const double t6 = t4 * t2;

  // Plain form: eta2 = (cos^2(phi1) / (1 - e^2)) e^2, that is ep2 cos^2(phi1).
  const double eta2 = cos_phi1 * cos_phi1 * ProjectionSpeed::of(p).e2_over_one_less_e2;
  const double eta4 = eta2 * eta2;  // eta2^2
  const double eta8 = eta4 * eta4;  // eta2^4

  // Radii of curvature at the footpoint, with w = 1 - e^2 sin^2(phi1):
  //   rho = a (1 - e^2) / w^1.5 (in the meridian), nu = a / sqrt(w) (in the prime vertical).
  // The series need only 1 / (rho nu) = w^2 / (a^2 (1 - e^2)), 1 / nu^2 = w / a^2 and
  // 1 / nu = sqrt(w) / a, which take no division. w lies between 1 - e^2 and 1 whatever the
  // latitude, so the divisor rho nu is never zero and needs no check.
  const double w = 1 - sin_phi1 * sin_phi1 * p.e2;
  const double root_w = std::sqrt(w);
  const double inverse_rn = w * w * ProjectionSpeed::of(p).inverse_a2_one_less_e2;
  const double inverse_nu2 = w * (1 / (a * a));
  const double inverse_nu = root_w * (1 / a);

  // The latitude series and the longitude series have the same shape, term for term: they are worked
  // side by side, the latitude's in the first lane of a Pair and the longitude's in the second, each
  // lane by the same operations as a double of its own. A term only one series has is a zero
  // coefficient in the other (adding or subtracting zero leaves a number as it is), and a term
  // subtracted is a negative coefficient added (the same result).
  //
  // Latitude: coefficients of the 4th, 6th and 8th powers of the easting.
  //   Plain form: P4 = 5 + 3t2 + eta2 - 4eta2^2 - 9t2 eta2
  //   Plain form: P6 = 61 + 90t2 + 46eta2 - 3eta2^2 - 252t2 eta2 + 45t2^2 - 90t2^2 eta2 - 66t2 eta2^2
  //                    + 100eta2^3 + 88eta2^4 + 225t2^2 eta2^2 - 192t2 eta2^4 + 84t2 eta2^3
  //   Plain form: P8 = 1385 + 3633t2 + 4095t2^2 + 1575t2^3
  // Longitude: coefficients of the 3rd, 5th and 7th powers of Q.
  //   Plain form: Q3 = 1 + 2t2 + eta2
  //   Plain form: Q5 = 5 + 6eta2 - 3eta2^2 + 28t2 + 8t2 eta2 - 4eta2^3 + 24t2^2 + 4t2 eta2^2 + 24t2 eta2^3
  //   Plain form: Q7 = 61 + 662t2 + 1320t2^2 + 720t2^3
  // P6 and Q5 are grouped by powers of eta2.
  const Pair P4_Q3 = ((Pair{5, 1} + Pair{3, 2} * t2) + eta2) - Pair{4, 0} * eta4 - (Pair{9, 0} * t2) * eta2;
  const Pair eta0_terms = (Pair{61, 5} + Pair{90, 28} * t2) + Pair{45, 24} * t4;
  const Pair eta1_terms = (Pair{46, 6} + Pair{-252, 8} * t2) + Pair{-90, 0} * t4;
  const Pair eta2_terms = (Pair{-3, -3} + Pair{-66, 4} * t2) + Pair{225, 0} * t4;
  const Pair eta3_terms = Pair{100, -4} + Pair{84, 24} * t2;
  const Pair eta4_terms = Pair{88, 0} + Pair{-192, 0} * t2;
  const Pair P6_Q5 = (eta0_terms + eta2 * eta1_terms) + (eta4 * (eta2_terms + eta2 * eta3_terms) + eta8 * eta4_terms);
  const Pair P8_Q7 = ((Pair{1385, 61} + Pair{3633, 662} * t2) + Pair{4095, 1320} * t4) + Pair{1575, 720} * t6;

  // Plain form: dphi = t ( -X2 0.5 / rn + X2^2 P4 / (24 nu2 rn) - X2^3 P6 / (720 nu2^2 rn)
  //                        + X2^4 P8 / (nu2^3 rn) 2.48015873015873E-05 ), the last factor 1/40320;
  // here t X2 / rn times a polynomial in r = X2 / nu2.
  // Plain form: dlambda = (Q - Q^3 Q3 / 6 - Q^7 Q7 / 5040 + Q^5 Q5 / 120) / cos(phi1);
  // here Q / cos(phi1) times a polynomial in Q^2.
  // Q^2 = E^2 / (k0^2 nu^2) = X2 / nu2 = r, so both series take r, and only the longitude's last
  // factor waits for the square root in Q.
  const double X2 = (easting * (1 / (k0 * k0))) * easting;
  const double Q = easting * (1 / k0) * inverse_nu;  // plain form E / (k0 nu)
  const double r = X2 * inverse_nu2;
  const Pair r_q2 = {r, r};
  const Pair r2_q4 = r_q2 * r_q2;
  const Pair series = (Pair{-0.5, 1} + (r_q2 * P4_Q3) * Pair{1.0 / 24, -(1.0 / 6)}) +
                      r2_q4 * (P6_Q5 * Pair{-(1.0 / 720), 1.0 / 120} +
                               (r_q2 * P8_Q7) * Pair{2.48015873015873E-05, -(1.0 / 5040)});
  // Plain form: latitude = (dphi + phi1) / degree factor, longitude = (lambda0 + dlambda) / degree
  // factor, here by multiplying each part by the inverse, which the compiler forms once.
  const Pair per_series = {t * X2 * inverse_rn, Q * inverse_cos_phi1};
  const Pair degrees = (Pair{phi1 * degrees_per_radian, ProjectionSpeed::of(p).lambda0_degrees} + per_series * degrees_per_radian * series) *
                       Pair{system_signs.latitude, system_signs.longitude};
  const double latitude = degrees[0];
  const double longitude = degrees[1];

  require_finite(latitude, longitude);
  return {latitude, longitude};
}

}  // namespace mapsheet::geodesy
