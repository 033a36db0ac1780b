#pragma once
// A sheet's features as the GIS driver gives them, in three layers: every point record as a point
// (a digitized feature's centre, its first point), outlines that do not close as lines and closed
// ones as areas, each the outline file's points alone, an area with the area digitize prints and
// the geodesic area beside it. Read a feature at a time from the files (a cursor a layer), so that
// nothing of a large sheet is held but where each cursor stands.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gis/area_sizes.h"
#include "gis/sheet_files.h"

namespace mapsheet::gis {

// A sheet's files open for reading, and what is known of them. The byte sources belong to the
// caller; the outline file may be missing (no lines or areas).
struct SheetSources {
  PointLayout layout = PointLayout::record_line;
  records::ByteSource* point_file = nullptr;
  bool point_line_feed_ends = false;
  std::string point_name;
  records::ByteSource* outline_file = nullptr;
  bool outline_line_feed_ends = false;
  std::string outline_name;
  AreaCorners corners;
  Ellipsoid ellipsoid{};
  // The outline index of a plotmap file set (the first outline of each identifier), built by the
  // caller on first use and kept while the file stays as it is.
  std::function<const records::OutlineIndex&()> outline_index;
};

enum class LayerKind { points, lines, areas };

// One feature of a layer.
struct SheetFeature {
  std::string identifier;
  std::string code;          // points: "A" when the record has an outline in this sheet (digitize's point file)
  Position position;         // points
  std::vector<Position> vertices;      // lines; areas: the ring, closed (the last vertex repeats the first)
  std::optional<double> printed_area;  // areas: square miles, as the printer log shows it
  double geodesic_area = 0;            // areas: square miles, on the ellipsoid
};

// Gives an area its printed and geodesic areas, from its ring.
void add_sizes(SheetFeature& area, AreaSizer& sizer);

// The features of one layer in order, read from the files as they are asked for.
class SheetCursor {
 public:
  // `with_sizes` false leaves the areas' printed and geodesic areas out (a count, an extent, a
  // reading that works them out on other threads).
  SheetCursor(const SheetSources& sources, LayerKind kind, bool with_sizes = true);
  // The next feature; problems met on the way go to `problems`. None at the end of the layer.
  // Raises the text layer's failures (72) when a file cannot be read.
  std::optional<SheetFeature> next(std::vector<FileProblem>& problems);
  // Where the cursor stands, and going back there (a feature read again by its number).
  struct Place {
    records::TextPlace points, outlines;
    std::optional<records::OutlineFileReader::Heading> waiting;  // digitize's sheet: the next outline
  };
  Place place() const;
  void go_to(const Place& place);

 private:
  std::optional<SheetFeature> next_point(std::vector<FileProblem>& problems);
  std::optional<SheetFeature> next_outline(std::vector<FileProblem>& problems);
  std::optional<SheetFeature> outline_feature(std::string identifier, std::vector<Position> vertices);
  const SheetSources& sources_;
  LayerKind kind_;
  std::optional<records::PointFileReader> points_;
  std::optional<records::OutlineFileReader> outlines_;
  std::optional<records::OutlinePairing> pairing_;  // digitize's point layer: outlines to records
  std::optional<AreaSizer> sizer_;  // with sizes
};

// An outline closes when it has at least four vertices and the last equals the first.
bool is_closed(const std::vector<Position>& vertices);

// --- The whole sheet at once, for small sheets and tests ---------------------------------------

struct SheetLayers {
  std::vector<SheetFeature> points, lines, areas;
  std::vector<FileProblem> problems;  // warnings: what was left out, and why
};

// The files of one sheet on disk or in GDAL's virtual files: the point file (digitize's or
// plotmap's layout), its outline file (missing: a problem, and no lines or areas) and, for the
// printed areas' projection, the corner file (missing: each area's own longitudes choose the
// central meridian; one digitize refuses: a problem, and no printed areas).
struct SheetPaths {
  std::string point_file;
  std::string outline_file;
  std::string corner_file;
};
// The corner file's effect on the printed areas, with its problem when digitize refuses it.
AreaCorners area_corners(const std::string& corner_file, std::vector<FileProblem>& problems);
// Every feature of the three layers. Raises 53 when the point file is missing, 72 when a file
// cannot be read.
SheetLayers read_sheet(const SheetPaths& paths, PointLayout layout, const Ellipsoid& ellipsoid);

}  // namespace mapsheet::gis
