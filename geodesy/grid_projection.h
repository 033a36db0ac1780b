#pragma once
// Transverse Mercator grid on the Clarke 1866 ellipsoid, in kilometres, with the central meridian
// chosen per map sheet and no false origin. Pure double-precision arithmetic: no input or output.
//
// Every interface is in the system's one quadrant: latitude positive north, longitude (and the
// central meridian) positive WEST, in decimal degrees. The formulas inside work with east-positive
// longitudes in radians; the quadrant sign table below does the turn at the boundary.
//
// Calling order: choose the central meridian (central_meridian.h), setup_projection, then any number
// of to_grid / to_geographic calls on the record it returns.

#include <array>

#include "geodesy/secant_solve.h"

namespace mapsheet::geodesy {

inline constexpr double semi_major_axis = 6378.2064;  // a, km
inline constexpr double semi_minor_axis = 6356.5838;  // b, km
inline constexpr double central_scale_factor = 0.9996;  // k0, scale on the central meridian

// Radians per degree, used both ways: degrees become radians by multiplying by it and radians become
// degrees by dividing by it. A little less than the exact pi/180; kept as the system has always
// carried it, so positions agree with the records already made.
inline constexpr double degree_factor = 0.0174532925199433;

// Footpoint search: secant starts (radians), tolerances and bound. The upper start is 1.570796327,
// the pole as the system has always written it, not the exact pi/2.
inline constexpr double footpoint_start_low = 0.0;
inline constexpr double footpoint_start_high = 1.570796327;
inline constexpr double footpoint_step_tolerance = 1e-5;      // radians
inline constexpr double footpoint_residual_tolerance = 1e-5;  // km of meridian arc
inline constexpr int footpoint_iteration_limit = 50;

// Signs that turn interface latitude/longitude into the north- and east-positive values the formulas
// use (and back).
struct QuadrantSigns {
  double latitude;
  double longitude;
};

// Quadrants 1 to 4: N/W, N/E, S/E, S/W.
inline constexpr std::array<QuadrantSigns, 4> quadrant_sign_table{{
    {+1.0, -1.0},
    {+1.0, +1.0},
    {-1.0, +1.0},
    {-1.0, -1.0},
}};

// The whole system works in quadrant 1: north latitude, west longitude.
inline constexpr int system_quadrant = 1;
inline constexpr QuadrantSigns system_signs = quadrant_sign_table[system_quadrant - 1];

// The projection's constants: the central meridian captured at set-up and everything derived from it
// and the ellipsoid. Zero (unusable) until setup_projection fills it; the caller holds it, so a later
// change of the caller's own central meridian changes nothing until the next set-up.
struct GridProjection {
  double central_meridian = 0;  // degrees, positive west, as given to setup_projection
  double e = 0;                 // first eccentricity
  double e2 = 0;                // e * e
  double ep2 = 0;               // second eccentricity squared
  double n = 0;                 // third flattening
  double A0 = 0, B0 = 0, C0 = 0, D0 = 0, E0 = 0;  // meridian arc coefficients, km
  double lambda0 = 0;           // central meridian, radians, east positive

 private:
  // Worked out by setup_projection from the constants above so that the conversions run faster;
  // read by the conversions alone (grid_projection.cpp, through ProjectionSpeed), so no caller
  // comes to depend on how they are sped up.
  struct Speed {
    double lambda0_degrees = 0;  // lambda0 / degree_factor: the central meridian back in degrees east
    // The meridian arc's sine series regrouped as sin(2 phi) times a cubic in cos(2 phi), so one
    // sine/cosine pair gives the whole arc (km).
    double arc_cubic[4] = {0, 0, 0, 0};
    double start_high_arc = 0;  // meridian arc at footpoint_start_high, where every search starts (km)
    double radians_per_arc_km = 0;  // 1 / A0: near the footpoint of an arc, for the search to start from
    double e2_over_one_less_e2 = 0;     // e^2 / (1 - e^2), for the inverse series
    double inverse_a2_one_less_e2 = 0;  // 1 / (a^2 (1 - e^2)), km^-2
  };
  Speed speed_;
  friend struct ProjectionSpeed;
};

// A grid position: northing from the equator and easting from the central meridian (east positive),
// both km.
struct GridPoint {
  double northing;
  double easting;
};

// A geographic position: latitude (degrees, north positive) and longitude (degrees, WEST positive).
struct GeoPoint {
  double latitude;
  double longitude;
};

// The projection for `central_meridian` (degrees, west positive; any value, usually 3 + 6k from
// digitize_central_meridian or plotmap_central_meridian): computes every derived constant.
// Converts no point and cannot fail.
GridProjection setup_projection(double central_meridian);

// Meridian arc from the equator to `phi` (radians, north positive; any value), km. No failure.
double meridian_arc(const GridProjection& projection, double phi);

// Grid position of `latitude` (degrees, north positive) and `longitude` (degrees, west positive).
// No range test: meant for sheets within a few degrees of the central meridian and well away from
// the poles. An exactly zero cos(latitude) raises 11 "Division by zero"; a result that is not a
// finite number (absurd or NaN input) raises 6 "Overflow".
GridPoint to_grid(const GridProjection& projection, double latitude, double longitude);

// Geographic position (latitude degrees north, longitude degrees west) of `northing` (km from the
// equator) and `easting` (km from the central meridian, east positive). No range test, as for to_grid.
// An exactly zero cos(footpoint latitude) raises 11 "Division by zero"; a result that is not a finite
// number raises 6 "Overflow". The footpoint search itself never fails.
GeoPoint to_geographic(const GridProjection& projection, double northing, double easting);

// Footpoint latitude (radians) of `northing` (km): the latitude on the central meridian whose meridian
// arc is northing / k0, by the bounded secant search from 0 and 1.570796327. Never fails; the last
// iterate is used whatever stopped the search.
double footpoint_latitude(const GridProjection& projection, double northing);

namespace detail {
// footpoint_latitude with the secant pass that stopped it (for tests and benchmarks).
SecantResult footpoint_search(const GridProjection& projection, double northing);
}  // namespace detail

}  // namespace mapsheet::geodesy
