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

std::int16_t to_integer(double value) { return held_in_16_bits(std::round(value)); }  // halves away from zero

std::int16_t truncate_to_integer(double value) { return held_in_16_bits(std::trunc(value)); }

}  // namespace mapsheet::textio
