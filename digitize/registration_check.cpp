#include "digitize/registration_check.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "digitize/tones.h"
#include "textio/channels.h"

namespace mapsheet::digitize {
namespace {

constexpr double metres_per_km = 1000;
constexpr double millimetres_per_km = 1e6;
// Readings whose spread leaves less area than this (relative to their size squared) lie on one line.
constexpr double flat_spread_ratio = 1e-12;

struct Vector2 {
  double x = 0;
  double y = 0;
};

// Tablet x, y against grid easting (across) and northing (up).
Vector2 tablet_of(const TabletPoint& p) { return {p.x, p.y}; }
Vector2 grid_of(const geodesy::GridPoint& p) { return {p.easting, p.northing}; }

struct CornerPairs {
  std::array<Vector2, corner_count> tablet{};
  std::array<Vector2, corner_count> grid{};
};

CornerPairs corner_pairs(const MapRegistration& r) {
  CornerPairs pairs;
  const std::array<geodesy::GridPoint, corner_count> grid{r.nw_grid, r.sw_grid, r.se_grid, r.ne_grid};
  for (int c = 0; c < corner_count; ++c) {
    pairs.tablet[c] = tablet_of(r.corner_tablet[c]);
    pairs.grid[c] = grid_of(grid[c]);
  }
  return pairs;
}

template <std::size_t N>
Vector2 centroid(const std::array<Vector2, N>& points, const std::array<bool, N>& used) {
  Vector2 sum;
  int count = 0;
  for (std::size_t i = 0; i < N; ++i) {
    if (!used[i]) continue;
    sum.x += points[i].x;
    sum.y += points[i].y;
    ++count;
  }
  return {sum.x / count, sum.y / count};
}

// Least-squares affine map from tablet to grid over all four corners (six unknowns, eight
// observations): grid = A (tablet - tablet centroid) + grid centroid, with the normal equations
// solved in closed form for each grid coordinate.
struct AffineFit {
  bool possible = false;
  double a11 = 0, a12 = 0, a21 = 0, a22 = 0;  // easting from x, y; northing from x, y
  Vector2 tablet_centre, grid_centre;
};

AffineFit fit_affine(const CornerPairs& pairs) {
  AffineFit fit;
  constexpr std::array<bool, corner_count> all{true, true, true, true};
  fit.tablet_centre = centroid(pairs.tablet, all);
  fit.grid_centre = centroid(pairs.grid, all);
  double sxx = 0, sxy = 0, syy = 0, sxe = 0, sye = 0, sxn = 0, syn = 0;
  for (int c = 0; c < corner_count; ++c) {
    const double x = pairs.tablet[c].x - fit.tablet_centre.x, y = pairs.tablet[c].y - fit.tablet_centre.y;
    const double e = pairs.grid[c].x - fit.grid_centre.x, n = pairs.grid[c].y - fit.grid_centre.y;
    sxx += x * x, sxy += x * y, syy += y * y;
    sxe += x * e, sye += y * e, sxn += x * n, syn += y * n;
  }
  const double det = sxx * syy - sxy * sxy;
  if (!(det > flat_spread_ratio * (sxx + syy) * (sxx + syy))) return fit;
  fit.a11 = (sxe * syy - sye * sxy) / det;
  fit.a12 = (sye * sxx - sxe * sxy) / det;
  fit.a21 = (sxn * syy - syn * sxy) / det;
  fit.a22 = (syn * sxx - sxn * sxy) / det;
  fit.possible = std::isfinite(fit.a11 * fit.a22 - fit.a12 * fit.a21) && fit.a11 * fit.a22 != fit.a12 * fit.a21;
  return fit;
}

Vector2 affine_residual(const AffineFit& fit, Vector2 tablet, Vector2 grid) {
  const double x = tablet.x - fit.tablet_centre.x, y = tablet.y - fit.tablet_centre.y;
  const double e = fit.grid_centre.x + fit.a11 * x + fit.a12 * y;
  const double n = fit.grid_centre.y + fit.a21 * x + fit.a22 * y;
  return {grid.x - e, grid.y - n};
}

// Sum of squared residuals (km^2) of the best similarity (turn, one scale, shift) from tablet to grid
// over the corners in `used`; `mirrored` fits a tablet whose y axis runs the other way.
double similarity_misfit(const CornerPairs& pairs, const std::array<bool, corner_count>& used, bool mirrored) {
  std::array<Vector2, corner_count> tablet = pairs.tablet;
  if (mirrored)
    for (Vector2& p : tablet) p.y = -p.y;
  const Vector2 tc = centroid(tablet, used), gc = centroid(pairs.grid, used);
  double spread = 0, along = 0, across = 0;
  for (int c = 0; c < corner_count; ++c) {
    if (!used[c]) continue;
    const double x = tablet[c].x - tc.x, y = tablet[c].y - tc.y;
    const double e = pairs.grid[c].x - gc.x, n = pairs.grid[c].y - gc.y;
    spread += x * x + y * y;
    along += x * e + y * n;
    across += x * n - y * e;
  }
  if (!(spread > 0)) return std::numeric_limits<double>::infinity();
  const double a = along / spread, b = across / spread;  // scale times cos and sin of the turn
  double misfit = 0;
  for (int c = 0; c < corner_count; ++c) {
    if (!used[c]) continue;
    const double x = tablet[c].x - tc.x, y = tablet[c].y - tc.y;
    const double de = pairs.grid[c].x - gc.x - (a * x - b * y);
    const double dn = pairs.grid[c].y - gc.y - (b * x + a * y);
    misfit += de * de + dn * dn;
  }
  return misfit;
}

// With four corners an affine fit cannot tell which one is wrong (any three fit exactly), but a
// sheet on the tablet is close to a turned and scaled copy of its grid quadrangle: the corner
// whose removal leaves the other three fitting such a copy best is the one to suspect.
Corner most_likely_wrong(const CornerPairs& pairs) {
  Corner suspect = northeast;
  double best = std::numeric_limits<double>::infinity();
  for (int removed = 0; removed < corner_count; ++removed) {
    std::array<bool, corner_count> used{true, true, true, true};
    used[removed] = false;
    const double misfit = std::min(similarity_misfit(pairs, used, false), similarity_misfit(pairs, used, true));
    if (misfit < best) {
      best = misfit;
      suspect = static_cast<Corner>(removed);
    }
  }
  return suspect;
}

// The grid position (km) the affine map through the three corners other than `left_out` gives the
// reading of `left_out`; three points fix an affine map exactly. Not finite when they lie on a line.
Vector2 placed_by_the_others(const CornerPairs& pairs, Corner left_out) {
  std::array<int, 3> others{};
  for (int c = 0, k = 0; c < corner_count; ++c)
    if (c != left_out) others[k++] = c;
  const Vector2 p0 = pairs.tablet[others[0]], q0 = pairs.grid[others[0]];
  const Vector2 p1{pairs.tablet[others[1]].x - p0.x, pairs.tablet[others[1]].y - p0.y};
  const Vector2 p2{pairs.tablet[others[2]].x - p0.x, pairs.tablet[others[2]].y - p0.y};
  const Vector2 q1{pairs.grid[others[1]].x - q0.x, pairs.grid[others[1]].y - q0.y};
  const Vector2 q2{pairs.grid[others[2]].x - q0.x, pairs.grid[others[2]].y - q0.y};
  // The reading as a sum s p1 + t p2 (Cramer's rule), then the same sum of the grid differences.
  const Vector2 p{pairs.tablet[left_out].x - p0.x, pairs.tablet[left_out].y - p0.y};
  const double det = p1.x * p2.y - p1.y * p2.x;
  const double s = (p.x * p2.y - p.y * p2.x) / det;
  const double t = (p1.x * p.y - p1.y * p.x) / det;
  return {q0.x + s * q1.x + t * q2.x, q0.y + s * q1.y + t * q2.y};
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// 24013.4 -> "24,013".
std::string grouped_integer(double value) {
  const std::string digits = fixed(value, 0);
  const std::size_t first_digit = digits.starts_with('-') ? 1 : 0;
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > first_digit && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

constexpr std::string_view stop_advice_1 = "TO START OVER, ENTER THE STOP IDENTIFIER 99999 NOW, THEN RUN DIGITIZE AGAIN";
constexpr std::string_view stop_advice_2 = "AND ANSWER N TO THE NEW-FILE QUESTION TO REUSE THE TYPED CORNERS";

}  // namespace

double tablet_counts_per_inch(const char* setting) {
  if (setting == nullptr || *setting == '\0') return default_tablet_counts_per_inch;
  char* end = nullptr;
  const double value = std::strtod(setting, &end);
  if (*end != '\0' || !std::isfinite(value) || !(value > 0)) return default_tablet_counts_per_inch;
  return value;
}

RegistrationCheck check_registration(const MapRegistration& r, double counts_per_inch) {
  RegistrationCheck check;
  const CornerPairs pairs = corner_pairs(r);
  const AffineFit fit = fit_affine(pairs);
  check.suspect = most_likely_wrong(pairs);
  if (!fit.possible) {
    check.exceeds_tolerance = true;
    return check;
  }
  const double mm_per_tablet_unit = millimetres_per_inch * counts_per_tablet_unit / counts_per_inch;
  const double km_per_tablet_unit = std::sqrt(std::fabs(fit.a11 * fit.a22 - fit.a12 * fit.a21));
  const auto distance = [&](double km) {
    return SheetDistance{km / km_per_tablet_unit * mm_per_tablet_unit, km * metres_per_km};
  };
  check.possible = true;
  check.scale_denominator = km_per_tablet_unit * millimetres_per_km / mm_per_tablet_unit;
  check.small_scale = check.scale_denominator >= nmas_scale_limit;
  check.tolerance_mm =
      millimetres_per_inch * (check.small_scale ? nmas_small_scale_tolerance_inch : nmas_large_scale_tolerance_inch);

  const TabletPoint& ne = r.corner_tablet[northeast];
  const geodesy::GridPoint ne_converted = tablet_to_grid(r, ne.x - r.tablet_origin.x, ne.y - r.tablet_origin.y);
  check.ne_closure = distance(std::hypot(ne_converted.northing - r.ne_grid.northing,
                                         ne_converted.easting - r.ne_grid.easting));

  double squares = 0;
  for (int c = 0; c < corner_count; ++c) {
    const Vector2 residual = affine_residual(fit, pairs.tablet[c], pairs.grid[c]);
    const double km = std::hypot(residual.x, residual.y);
    check.fit_residuals[c] = distance(km);
    squares += km * km;
  }
  check.fit_rms = distance(std::sqrt(squares / corner_count));

  const Vector2 placed = placed_by_the_others(pairs, check.suspect);
  const Vector2& actual = pairs.grid[check.suspect];
  check.suspect_miss = distance(std::hypot(placed.x - actual.x, placed.y - actual.y));
  check.exceeds_tolerance =
      !(check.ne_closure.sheet_mm <= check.tolerance_mm && check.suspect_miss.sheet_mm <= check.tolerance_mm);
  return check;
}

std::vector<std::string> registration_check_lines(const RegistrationCheck& check, double counts_per_inch) {
  std::vector<std::string> lines;
  if (!check.possible) {
    lines.push_back("WARNING: THE FOUR CORNER READINGS LIE ON ONE LINE; THE REGISTRATION IS UNUSABLE");
  } else {
    lines.push_back("NE CORNER CLOSES WITHIN " + fixed(check.ne_closure.sheet_mm, 2) + " MM ON THE SHEET (" +
                    fixed(check.ne_closure.ground_m, 1) + " M ON THE GROUND)");
    std::string fit_line = "CORNER FIT RMS " + fixed(check.fit_rms.sheet_mm, 2) + " MM (" +
                           fixed(check.fit_rms.ground_m, 1) + " M):";
    for (int c = 0; c < corner_count; ++c)
      fit_line.append(" ").append(corner_short_names[c]).append(" ").append(fixed(check.fit_residuals[c].sheet_mm, 2));
    lines.push_back(fit_line + " MM");
    lines.push_back("SCALE 1:" + grouped_integer(check.scale_denominator) + " AT " + grouped_integer(counts_per_inch) +
                    " COUNTS PER INCH, TOLERANCE " + fixed(check.tolerance_mm, 2) + " MM (" +
                    (check.small_scale ? "1/50" : "1/30") + " INCH)");
    if (check.exceeds_tolerance)
      lines.push_back("WARNING: OVER TOLERANCE; THE " + std::string(corner_names[check.suspect]) +
                      " CORNER IS MOST LIKELY WRONG, BY " + fixed(check.suspect_miss.sheet_mm, 2) + " MM");
  }
  if (check.exceeds_tolerance) {
    lines.emplace_back(stop_advice_1);
    lines.emplace_back(stop_advice_2);
  }
  return lines;
}

void show_registration_check(const MapRegistration& registration, TonePlayer& tones) {
  const double counts_per_inch = tablet_counts_per_inch(std::getenv("MAPSHEET_TABLET_LPI"));
  const RegistrationCheck check = check_registration(registration, counts_per_inch);
  textio::end_line(textio::screen);
  for (const std::string& line : registration_check_lines(check, counts_per_inch))
    textio::put_item(textio::screen, line, true);
  if (check.exceeds_tolerance) loud_beep(tones);
}

}  // namespace mapsheet::digitize
