#include "textio/integer_conversion.h"

#include <cmath>
#include <limits>

#include "textio/failure.h"

namespace mapsheet::textio {
namespace {

// A whole number as a 16-bit integer; 6 for one outside the range and for NaN.
std::int16_t held_in_16_bits(double whole) {
  // Written so that NaN, which compares false, is refused too.
  if (!(whole >= std::numeric_limits<std::int16_t>::min() && whole <= std::numeric_limits<std::int16_t>::max()))
    raise_failure(failure_codes::overflow);
  return static_cast<std::int16_t>(whole);
}

}  // namespace

// Halves away from zero, as std::round, without its library call (every plotter position comes
// here): cut toward zero, the fraction left is exact, and one half or more moves one further out.
// Values beyond the 16 bits (NaN too) go to held_in_16_bits as they are, which refuses them.
std::int16_t to_integer(double value) {
  if (!(std::fabs(value) < std::numeric_limits<std::int16_t>::max() + 1)) return held_in_16_bits(std::round(value));
  int whole = static_cast<int>(value);
  const double fraction = value - whole;
  if (fraction >= 0.5) ++whole;
  if (fraction <= -0.5) --whole;
  return held_in_16_bits(whole);
}

std::int16_t truncate_to_integer(double value) { return held_in_16_bits(std::trunc(value)); }

}  // namespace mapsheet::textio
