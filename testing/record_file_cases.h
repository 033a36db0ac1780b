#pragma once
// The ways a record file's bytes end and its lines end, as one table for every reader of the record
// files (records/, plotmap's index and tracer, digitize's repair, the GIS driver): each case is a
// point file and an outline file of one digitized sheet, and what a reader must find in them.

#include <string>
#include <vector>

namespace mapsheet::testing {

struct RecordFileCase {
  const char* what;
  std::string point_file, outline_file;       // the files' bytes
  std::vector<std::string> points;            // identifiers of the point records read
  std::vector<std::string> outlines;          // identifiers of the sound outlines read, in order
  std::vector<std::size_t> outline_vertices;  // their vertex counts
  bool damaged = false;                       // a reader tells a damaged line (the torn tail)
};

// Two features, a pond (area) and a stream (line), as digitize writes them, in each variant.
std::vector<RecordFileCase> record_file_cases();

}  // namespace mapsheet::testing
