#include "digitize/corner_file.h"

#include <variant>

#include "textio/channels.h"

namespace mapsheet::digitize {

void write_corner_line(int channel, double latitude, double longitude) {
  textio::put_item(textio::channel(channel), latitude);
  textio::put_item(textio::channel(channel), longitude, true);
}

geodesy::GeoPoint read_corner_line(int channel) {
  const std::vector<textio::Value> fields =
      textio::read_fields(channel, {textio::ValueKind::double_, textio::ValueKind::double_});
  return {std::get<double>(fields[0]), std::get<double>(fields[1])};
}

ControlCorners read_corner_file(int channel, std::string_view name) {
  textio::open_channel(channel, name, textio::OpenMode::read);
  ControlCorners corners{};
  try {
    for (geodesy::GeoPoint& corner : corners) corner = read_corner_line(channel);
  } catch (...) {
    textio::close_channel(channel);
    throw;
  }
  textio::close_channel(channel);
  return corners;
}

}  // namespace mapsheet::digitize
