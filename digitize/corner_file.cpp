/*
 * Loads four corners in file order through a channel held open only for the call.
 */
#include "digitize/corner_file.h"

#include "records/corner_line.h"
#include "textio/channels.h"

namespace mapsheet::digitize {

ControlCorners read_corner_file(int channel, std::string_view name) {
  // Outside the try block, since a failed open leaves nothing to close.
  textio::open_channel(channel, name, textio::OpenMode::read);
  ControlCorners corners{};
  try {
    for (geodesy::GeoPoint& corner : corners) corner = records::read_corner_line(channel);
  } catch (...) {
    textio::close_channel(channel);
    throw;
  }
  textio::close_channel(channel);
  return corners;
}

}  // namespace mapsheet::digitize
