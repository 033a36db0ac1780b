#pragma once
// For the tests of the record files: what the readers of records/ read of a sheet's two files.

#include <string>
#include <vector>

#include "records/record_readers.h"

namespace mapsheet::testing {

struct SheetReading {
  std::vector<std::string> points;            // identifiers of the point records, in order
  std::vector<std::string> outlines;          // identifiers of the sound outlines, in order
  std::vector<std::size_t> outline_vertices;  // their vertex counts
  std::vector<records::FileProblem> problems;
};

// digitize's point file and outline file, read to their ends.
inline SheetReading read_sheet(records::ByteSource& point_file, records::ByteSource& outline_file) {
  SheetReading reading;
  records::PointFileReader points(point_file, "S.PNT", records::PointLayout::record_line);
  while (const auto entry = points.next(reading.problems)) reading.points.push_back(entry->identifier);
  records::OutlineFileReader outlines(outline_file, "S.SAF");
  while (const auto outline = outlines.next(reading.problems)) {
    if (outline->damaged) continue;
    reading.outlines.push_back(outline->identifier);
    reading.outline_vertices.push_back(outline->vertices.size());
  }
  return reading;
}

}  // namespace mapsheet::testing
