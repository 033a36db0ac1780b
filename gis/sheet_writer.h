#pragma once
// plotmap input from GIS features: a point-record file (.PTS) and its area-record file (.SAF),
// written all at once when the features are all in, through the record layouts of records/ and the
// text layer's writer, to temporary names renamed at the end, so a failure leaves nothing behind.
//
// A point feature is a point record with its code. A line or an area is an outline traced by
// plotmap, every vertex of it in the area-record file: it takes the point record of a point feature
// with its identifier and code "A" (the first such one not yet taken; a digitized sheet's centre
// point), or else gets an "A" record of its own at its `position`. Outlines go into the
// area-record file in the order of their point records.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gis/sheet_files.h"

namespace mapsheet::gis {

// What a position or an identifier needs to fit the layout; empty when it fits.
std::string position_problem(const Position& position);
std::string identifier_problem(std::string_view identifier);
std::string code_problem(std::string_view code);

struct OutlineFeature {
  std::string identifier;
  std::vector<Position> vertices;
  Position position;  // of its own "A" record, when no point feature gives one
};

class SheetWriter {
 public:
  void add_point(std::string identifier, std::string code, Position position);
  void add_outline(OutlineFeature outline);
  // The two files' lines (no line ends), as write() puts them.
  struct Lines {
    std::vector<std::string> point_records, outline_lines;
  };
  Lines lines() const;
  // How many points and outlines are in, and going back to such a count (a feature taken back).
  struct Count {
    std::size_t points = 0, outlines = 0;
  };
  Count count() const { return {points_.size(), outlines_.size()}; }
  void take_back_to(Count count);
  // Adds the points and outlines of `other` after these, as if they had been added here.
  void append(const SheetWriter& other);
  // True when plotmap, tracing the outlines of these records in an outline file that holds
  // `outlines` (read in file order), finds each as it would be written: the first outline of its
  // identifier has the same vertices to the layout's digits.
  bool outlines_found_in(const std::vector<OutlineEntry>& outlines) const;
  // Writes both files under temporary names beside them, then renames them into place (the
  // point-record file alone when `outline_path` is empty: its outlines are in a file that is kept);
  // on a failure removes what it wrote and raises the text layer's failure (61 for a full disk).
  void write(const std::string& point_path, const std::string& outline_path) const;

 private:
  struct Point {
    std::string identifier, code;
    Position position;
    std::optional<std::size_t> outline;  // index into outlines_
  };
  std::vector<Point> points_;
  std::vector<OutlineFeature> outlines_;
};

}  // namespace mapsheet::gis
