#include "geodesy/grid_projection.h"

#include <cmath>

#include "textio/failure.h"

namespace mapsheet::geodesy {
namespace {

constexpr double a = semi_major_axis;
constexpr double b = semi_minor_axis;
constexpr double k0 = central_scale_factor;

// Division as the system does it: an exactly zero divisor is failure 11, never an infinity.
double checked_divisor(double divisor) {
  if (divisor == 0) textio::raise_failure(textio::failure_codes::division_by_zero);
  return divisor;
}

// Arithmetic that ran out of range shows as a non-finite result; the system calls that an overflow.
void require_finite(double first, double second) {
  if (!std::isfinite(first) || !std::isfinite(second)) textio::raise_failure(textio::failure_codes::overflow);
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
  p.ep2_9 = 9 * p.ep2;
  p.ep2_sq_4 = 4 * p.ep2 * p.ep2;
  p.ep2_270 = 270 * p.ep2;
  p.ep2_330 = 330 * p.ep2;
  p.ep2_14 = 14 * p.ep2;
  p.ep2_58 = 58 * p.ep2;
  return p;
}

double meridian_arc(const GridProjection& p, double phi) {
  return p.A0 * phi - p.B0 * std::sin(2 * phi) - p.D0 * std::sin(6 * phi) + p.C0 * std::sin(4 * phi) +
         p.E0 * std::sin(8 * phi);
}

GridPoint to_grid(const GridProjection& p, double latitude, double longitude) {
  const double phi = latitude * system_signs.latitude * degree_factor;
  const double lambda = longitude * system_signs.longitude * degree_factor;
  const double l = lambda - p.lambda0;  // longitude from the central meridian, radians east
  const double l2 = l * l;

  const double s = std::sin(phi);
  const double c = std::cos(phi);
  const double t = s / checked_divisor(c);
  const double s2 = s * s;
  const double c2 = c * c;
  const double t2 = t * t;

  const double nu = a / std::sqrt(1 - s2 * p.e * p.e);  // radius of curvature in the prime vertical
  const double nuk = nu * k0;

  // Northing: the meridian arc plus the series in l^2 for the offset from the central meridian.
  const double northing_bracket =
      0.5 + (p.ep2_9 * c2 + p.ep2_sq_4 * c2 * c2 - t2 + 5) * l2 * c2 / 24 +
      (61 - 58 * t2 + t2 * t2 - p.ep2_330 * s2 + p.ep2_270 * c2) * l2 * l2 * c2 * c2 / 720;
  const double northing = northing_bracket * l2 * s * c * nuk + k0 * meridian_arc(p, phi);

  // Easting: the series in l for the distance across the meridian.
  const double easting_bracket = 1 + (p.ep2 * c2 - t2 + 1) * l2 * c2 / 6 +
                                 (5 - 18 * t2 + t2 * t2 - p.ep2_58 * s2 + p.ep2_14 * c2) * l2 * l2 * c2 * c2 / 120;
  const double easting = easting_bracket * nuk * c * l;

  require_finite(northing, easting);
  return {northing, easting};
}

namespace detail {
SecantResult footpoint_search(const GridProjection& p, double northing) {
  const double target = northing / k0;  // meridian arc of the footpoint
  return secant_search([&](double phi) { return target - meridian_arc(p, phi); }, footpoint_start_low,
                       footpoint_start_high, footpoint_step_tolerance, footpoint_residual_tolerance,
                       footpoint_iteration_limit);
}
}  // namespace detail

double footpoint_latitude(const GridProjection& p, double northing) {
  return detail::footpoint_search(p, northing).x;
}

GeoPoint to_geographic(const GridProjection& p, double northing, double easting) {
  const double phi1 = footpoint_latitude(p, northing);
  const double t = std::tan(phi1);
  const double t2 = t * t;
  const double cos_phi1 = std::cos(phi1);
  const double sin_phi1 = std::sin(phi1);

  const double eta2 = (cos_phi1 * cos_phi1 / (1 - p.e * p.e)) * p.e * p.e;  // ep2 * cos^2(phi1)
  const double w = 1 - sin_phi1 * sin_phi1 * p.e * p.e;
  const double rho = a * (1 - p.e * p.e) / std::pow(w, 1.5);  // radius of curvature in the meridian
  const double nu = a / std::sqrt(w);                          // radius of curvature in the prime vertical
  const double nu2 = nu * nu;
  const double rn = checked_divisor(rho * nu);

  const double eta4 = eta2 * eta2;
  const double eta6 = eta4 * eta2;
  const double eta8 = eta4 * eta4;
  const double t4 = t2 * t2;
  const double t6 = t4 * t2;

  // Latitude series: coefficients of the 4th, 6th and 8th powers of the easting.
  const double P4 = 5 + 3 * t2 + eta2 - 4 * eta4 - 9 * t2 * eta2;
  const double P6 = 61 + 90 * t2 + 46 * eta2 - 3 * eta4 - 252 * t2 * eta2 + 45 * t4 - 90 * t4 * eta2 -
                    66 * t2 * eta4 + 100 * eta6 + 88 * eta8 + 225 * t4 * eta4 - 192 * t2 * eta8 + 84 * t2 * eta6;
  const double P8 = 1385 + 3633 * t2 + 4095 * t4 + 1575 * t6;

  const double X2 = (easting / (k0 * k0)) * easting;
  const double dphi = t * (-X2 * 0.5 / rn + X2 * X2 * P4 / (24 * nu2 * rn) - X2 * X2 * X2 * P6 / (720 * nu2 * nu2 * rn) +
                           X2 * X2 * X2 * X2 * P8 / (nu2 * nu2 * nu2 * rn) * 2.48015873015873E-05);
  const double latitude = (dphi + phi1) / degree_factor * system_signs.latitude;

  // Longitude series: coefficients of the 3rd, 5th and 7th powers of Q.
  const double Q = easting / (k0 * nu);
  const double Q3 = 1 + 2 * t2 + eta2;
  const double Q5 = 5 + 6 * eta2 - 3 * eta4 + 28 * t2 + 8 * t2 * eta2 - 4 * eta6 + 24 * t4 + 4 * t2 * eta4 +
                    24 * t2 * eta6;
  const double Q7 = 61 + 662 * t2 + 1320 * t4 + 720 * t6;
  const double Qp3 = Q * Q * Q;
  const double Qp5 = Qp3 * Q * Q;
  const double Qp7 = Qp5 * Q * Q;
  const double dlambda = (Q - Qp3 * Q3 / 6 - Qp7 * Q7 / 5040 + Qp5 * Q5 / 120) / checked_divisor(cos_phi1);
  const double longitude = (p.lambda0 + dlambda) / degree_factor * system_signs.longitude;

  require_finite(latitude, longitude);
  return {latitude, longitude};
}

}  // namespace mapsheet::geodesy
