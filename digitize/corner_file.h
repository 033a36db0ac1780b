#pragma once
// The corner file (base name + ".DEF"): four corner lines (records/corner_line.h), NW, SW, SE, NE.

#include <string_view>

#include "digitize/registration.h"

namespace mapsheet::digitize {

// Opens the corner file `name` for reading on `channel`, reads the four corners and closes it.
// Fails with 53 when the file is missing, 62 when it holds fewer than four lines; the channel is
// closed either way.
ControlCorners read_corner_file(int channel, std::string_view name);

}  // namespace mapsheet::digitize
