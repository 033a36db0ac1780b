#pragma once
// The corner line of the corner file (base name + ".DEF"): a corner's latitude and longitude in
// decimal degrees as two double number items (" 38.5  77.25 ").

#include "geodesy/grid_projection.h"

namespace mapsheet::records {

// Writes one corner line (latitude, then longitude, degrees) on an open channel. Fails as
// put_item does (61, 54, 52).
void write_corner_line(int channel, double latitude, double longitude);

// Reads one corner line back as two double fields. Fails with 62 "Input past end" when the file
// has no further line, 6 for a number beyond the double range.
geodesy::GeoPoint read_corner_line(int channel);

}  // namespace mapsheet::records
