#pragma once
// The record files of a sheet read into plain entries for the GIS driver: digitize's point file
// (record lines), plotmap's point-record file, and the outline file both programs share. Lines that
// do not follow their layout are left out, each with a problem naming its file and line, so a
// damaged file gives every feature it still holds.

#include <optional>
#include <string>
#include <vector>

#include "records/control_corners.h"

namespace mapsheet::gis {

// Degrees as the files hold them: latitude north, longitude west, both positive.
struct Position {
  double latitude = 0;
  double longitude = 0;
};

// What is wrong with one line of a file (line 0: with the whole file).
struct FileProblem {
  std::string file;
  long line = 0;
  std::string what;
};

// The file name alone (no folders), as messages name a file.
std::string file_name_of(const std::string& path);

// "NAME.PNT, line 3: ..." (or "NAME.PNT: ..." for the whole file).
std::string problem_text(const FileProblem& problem);

struct PointEntry {
  std::string identifier;
  std::string code;  // plotmap's feature code; empty in digitize's point file
  Position position;
  long line = 0;
};

struct OutlineEntry {
  std::string identifier;
  std::vector<Position> vertices;  // the outline lines, in order
  long line = 0;                   // of the identifier line
};

enum class PointLayout {
  record_line,   // digitize's point file: 32-column record lines
  point_record,  // plotmap's point-record file: its own columns and a feature code
};

// The point entries of a point file. Raises the text layer's failures when the file cannot be
// opened or read (53 when it is missing); lines off the layout go to `problems`.
std::vector<PointEntry> read_point_file(const std::string& path, PointLayout layout, std::vector<FileProblem>& problems);

// The outlines of an outline file: an identifier line, outline lines, "EOD". Raises as
// read_point_file; a damaged outline line, an outline without its identifier line or without its
// "EOD" go to `problems` (the outline is kept up to the damage only when it had no damaged line).
std::vector<OutlineEntry> read_outline_file(const std::string& path, std::vector<FileProblem>& problems);

// A corner file as digitize reloads it: four corner lines, NW, SW, SE, NE.
struct CornerFileReading {
  bool found = false;                             // the file is there
  std::optional<records::ControlCorners> corners;  // when its corners are ones digitize takes
  std::string refusal;  // otherwise, for a file that is there: why digitize refuses it
};
CornerFileReading read_corner_file(const std::string& path);

}  // namespace mapsheet::gis
