#include "records/corner_plausibility.h"

#include <cmath>

#include "textio/number_text.h"

namespace mapsheet::records {
namespace {

// Which side of the sheet each corner is on (NW, SW, SE, NE).
constexpr std::array<bool, corner_count> is_north{true, false, false, true};
constexpr std::array<bool, corner_count> is_east{false, false, true, true};

std::string degrees_text(double value) {
  std::string text = textio::number_text(value);
  if (text.starts_with(' ')) text.erase(0, 1);  // the sign position of a value that is not negative
  return text;
}

bool within(double value, double low, double high) { return value >= low && value <= high; }

}  // namespace

std::optional<CornerRefusal> corner_refusal(const ControlCorners& corners, Corner corner, geodesy::GeoPoint position) {
  const std::string refused = std::string(corner_names[corner]) + " CORNER REFUSED: ";
  // Each line within the 80 columns of the screen, whatever the numbers typed.
  if (!within(position.latitude, 0, max_latitude_degrees))
    return CornerRefusal{refused + "LATITUDE MUST BE 0 TO 90 DEGREES NORTH", {}};
  if (position.longitude < 0) return CornerRefusal{refused + "A WEST LONGITUDE IS TYPED WITHOUT A MINUS SIGN", {}};
  if (!within(position.longitude, 0, max_longitude_degrees))
    return CornerRefusal{refused + "LONGITUDE MUST BE 0 TO 180 DEGREES WEST", {}};
  for (int earlier = northwest; earlier < corner; ++earlier) {
    const geodesy::GeoPoint other = corners[earlier];
    const std::string other_name = std::string(corner_names[earlier]) + " CORNER";
    const auto against = [&](const std::string& rule) {
      return CornerRefusal{refused + rule + other_name, static_cast<Corner>(earlier)};
    };
    // Longitudes grow westward: east of a corner is a smaller longitude.
    if (is_north[corner] != is_north[earlier] &&
        !(is_north[corner] ? position.latitude > other.latitude : position.latitude < other.latitude))
      return against(std::string("IT MUST LIE ") + (is_north[corner] ? "NORTH" : "SOUTH") + " OF THE ");
    if (is_east[corner] != is_east[earlier] &&
        !(is_east[corner] ? position.longitude < other.longitude : position.longitude > other.longitude))
      return against(std::string("IT MUST LIE ") + (is_east[corner] ? "EAST" : "WEST") + " OF THE ");
    if (std::fabs(position.latitude - other.latitude) > max_corner_spread_degrees ||
        std::fabs(position.longitude - other.longitude) > max_corner_spread_degrees)
      return against("MORE THAN " + degrees_text(max_corner_spread_degrees) + " DEGREES FROM THE ");
  }
  return std::nullopt;
}

std::optional<std::string> first_corner_refusal(const ControlCorners& corners) {
  for (int c = northwest; c <= northeast; ++c)
    if (auto refusal = corner_refusal(corners, static_cast<Corner>(c), corners[c])) return refusal->line;
  return std::nullopt;
}

}  // namespace mapsheet::records
