#include "records/corner_line.h"

#include <variant>
#include <vector>

#include "textio/channels.h"

namespace mapsheet::records {

void write_corner_line(int channel, double latitude, double longitude) {
  textio::put_item(textio::channel(channel), latitude);
  textio::put_item(textio::channel(channel), longitude, true);
}

geodesy::GeoPoint read_corner_line(int channel) {
  const std::vector<textio::Value> fields =
      textio::read_fields(channel, {textio::ValueKind::double_, textio::ValueKind::double_});
  return {std::get<double>(fields[0]), std::get<double>(fields[1])};
}

}  // namespace mapsheet::records
