#include "geodesy/central_meridian.h"

#include <cmath>
#include <cstdint>

#include "textio/integer_conversion.h"

namespace mapsheet::geodesy {
namespace {

constexpr float zone_width = 6.0f;           // degrees; the zone number is divided in singles
constexpr double zone_centre_offset = 3.0;  // degrees from the zone's east edge (west positive)

// The centre of the zone holding `whole_degrees`: the zone number divided in single precision, as
// the rule has always been computed, then truncated toward zero (|whole_degrees| / 6 always fits).
double zone_centre(std::int16_t whole_degrees) {
  const float zone_quotient = static_cast<float>(whole_degrees) / zone_width;
  const int zone = static_cast<int>(std::trunc(zone_quotient));
  return zone * static_cast<double>(zone_width) + zone_centre_offset;
}

}  // namespace

double digitize_central_meridian(double sw_longitude, double ne_longitude) {
  return zone_centre(textio::truncate_to_integer((sw_longitude + ne_longitude) * 0.5));
}

double plotmap_central_meridian(double minimum_longitude, double maximum_longitude) {
  return zone_centre(textio::to_integer((minimum_longitude + maximum_longitude) * 0.5));
}

}  // namespace mapsheet::geodesy
