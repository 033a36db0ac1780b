#include "geodesy/central_meridian.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "textio/failure.h"

namespace mapsheet::geodesy {
namespace {

constexpr double zone_width = 6.0;          // degrees
constexpr double zone_centre_offset = 3.0;  // degrees from the zone's east edge (west positive)

// A value truncated toward zero and held as a 16-bit integer; outside 16 bits it cannot be held.
std::int16_t truncate_to_integer(double value) {
  const double whole = std::trunc(value);
  if (!(whole >= std::numeric_limits<std::int16_t>::min() && whole <= std::numeric_limits<std::int16_t>::max()))
    textio::raise_failure(textio::failure_codes::overflow);
  return static_cast<std::int16_t>(whole);
}

}  // namespace

double choose_central_meridian(double sw_longitude, double ne_longitude) {
  const double mean_longitude = (sw_longitude + ne_longitude) * 0.5;
  const std::int16_t whole_degrees = truncate_to_integer(mean_longitude);
  // The zone number is divided in single precision, as the rule has always been computed.
  const float zone_quotient = static_cast<float>(whole_degrees) / static_cast<float>(zone_width);
  const std::int16_t zone = truncate_to_integer(zone_quotient);
  return zone * zone_width + zone_centre_offset;
}

}  // namespace mapsheet::geodesy
