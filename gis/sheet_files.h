#pragma once
// The names the GIS driver gives the record files' entries (records/record_readers.h), and the
// corner file as digitize reloads it.

#include <optional>
#include <string>

#include "records/control_corners.h"
#include "records/record_readers.h"

namespace mapsheet::gis {

// Degrees as the files hold them: latitude north, longitude west, both positive.
using Position = records::OutlinePosition;
using records::file_name_of;
using records::FileProblem;
using records::OutlineEntry;
using records::PointEntry;
using records::PointLayout;
using records::problem_text;

// A corner file as digitize reloads it: four corner lines, NW, SW, SE, NE.
struct CornerFileReading {
  bool found = false;                             // the file is there
  std::optional<records::ControlCorners> corners;  // when its corners are ones digitize takes
  std::string refusal;  // otherwise, for a file that is there: why digitize refuses it
};
CornerFileReading read_corner_file(const std::string& path);

}  // namespace mapsheet::gis
