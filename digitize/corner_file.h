#pragma once
// The corner file (base name + ".DEF"): four lines, NW, SW, SE, NE, each the corner's latitude and
// longitude in decimal degrees as two double number items (" 38.5  77.25 ").

#include <string_view>

#include "digitize/registration.h"

namespace mapsheet::digitize {

// Writes one corner line (latitude, then longitude, degrees) on an open channel. Fails as
// put_item does (61, 54, 52).
void write_corner_line(int channel, double latitude, double longitude);

// Reads one corner line back as two double fields. Fails with 62 "Input past end" when the file
// has no further line, 6 for a number beyond the double range.
geodesy::GeoPoint read_corner_line(int channel);

// Opens the corner file `name` for reading on `channel`, reads the four corners and closes it.
// Fails with 53 when the file is missing, 62 when it holds fewer than four lines; the channel is
// closed either way.
ControlCorners read_corner_file(int channel, std::string_view name);

}  // namespace mapsheet::digitize
