#include "gis/sheet_layers.h"

#include <algorithm>
#include <memory>

#include "gis/vsi_file.h"
#include "records/outline_file.h"
#include "records/point_record.h"

namespace mapsheet::gis {
namespace {

bool same_position(const Position& a, const Position& b) {
  return a.latitude == b.latitude && a.longitude == b.longitude;
}

}  // namespace

void add_sizes(SheetFeature& area, AreaSizer& sizer) {
  RingSizes sizes = sizer.sizes_of(area.vertices);
  area.printed_area = sizes.printed_area;
  area.geodesic_area = sizes.geodesic_area;
}

bool is_closed(const std::vector<Position>& vertices) {
  return vertices.size() >= 4 && same_position(vertices.front(), vertices.back());
}

SheetCursor::SheetCursor(const SheetSources& sources, LayerKind kind, bool with_sizes)
    : sources_(sources), kind_(kind) {
  if (with_sizes && kind == LayerKind::areas) sizer_.emplace(sources.corners, sources.ellipsoid);
  const bool outlines_alone = kind != LayerKind::points && sources.layout == PointLayout::record_line;
  if (!outlines_alone)
    points_.emplace(*sources.point_file, sources.point_line_feed_ends, sources.point_name, sources.layout);
  const bool pairs_outlines = kind == LayerKind::points && sources.layout == PointLayout::record_line;
  if (sources.outline_file != nullptr && (kind != LayerKind::points || pairs_outlines))
    outlines_.emplace(*sources.outline_file, sources.outline_line_feed_ends, sources.outline_name);
  if (outlines_ && pairs_outlines) pairing_.emplace(*outlines_);
}

SheetCursor::Place SheetCursor::place() const {
  Place place;
  if (points_) place.points = points_->place();
  if (pairing_) {
    const records::OutlinePairing::Place pairing = pairing_->place();
    place.outlines = pairing.outlines;
    place.waiting = pairing.waiting;
  } else if (outlines_) {
    place.outlines = outlines_->place();
  }
  return place;
}

void SheetCursor::go_to(const Place& place) {
  if (points_) points_->go_to(place.points);
  if (pairing_) pairing_->go_to({place.outlines, place.waiting});
  else if (outlines_) outlines_->go_to(place.outlines);
}

std::optional<SheetFeature> SheetCursor::next(std::vector<FileProblem>& problems) {
  return kind_ == LayerKind::points ? next_point(problems) : next_outline(problems);
}

std::optional<SheetFeature> SheetCursor::next_point(std::vector<FileProblem>& problems) {
  std::optional<PointEntry> entry = points_->next(problems);
  if (!entry) {
    if (pairing_)
      while (const auto outline = pairing_->next_unpaired())
        problems.push_back({sources_.outline_name, outline->place.line_ends + 1,
                            "the outline of " + outline->identifier + " has no point record in its place"});
    return std::nullopt;
  }
  SheetFeature feature{std::move(entry->identifier), std::move(entry->code), entry->position, {}, {}, 0};
  if (pairing_ && pairing_->takes_outline(feature.identifier)) feature.code = std::string(records::area_feature_code);
  return feature;
}

std::optional<SheetFeature> SheetCursor::outline_feature(std::string identifier, std::vector<Position> vertices) {
  const bool closed = is_closed(vertices);
  if (closed != (kind_ == LayerKind::areas)) return std::nullopt;
  SheetFeature feature{std::move(identifier), {}, {}, std::move(vertices), {}, 0};
  if (closed && sizer_) add_sizes(feature, *sizer_);
  return feature;
}

std::optional<SheetFeature> SheetCursor::next_outline(std::vector<FileProblem>& problems) {
  if (!outlines_) return std::nullopt;
  if (sources_.layout == PointLayout::record_line) {
    // Every outline of digitize's file, in its order: a line or an area of its own.
    while (std::optional<OutlineEntry> outline = outlines_->next(problems)) {
      if (outline->damaged) continue;
      if (auto feature = outline_feature(std::move(outline->identifier), std::move(outline->vertices))) return feature;
    }
    return std::nullopt;
  }
  // plotmap traces an area record's outline: the first outline of its identifier.
  std::vector<FileProblem> outline_problems;
  while (std::optional<PointEntry> point = points_->next_with_code(records::area_feature_code, problems)) {
    const std::optional<records::TextPlace> at = records::find_outline(sources_.outline_index(), point->identifier);
    if (!at) continue;
    OutlineEntry outline = outlines_->outline_at(*at, point->identifier, problems);
    if (outline.damaged) continue;
    if (auto feature = outline_feature(std::move(point->identifier), std::move(outline.vertices))) return feature;
  }
  return std::nullopt;
}

AreaCorners area_corners(const std::string& corner_file, std::vector<FileProblem>& problems) {
  AreaCorners corners;
  if (corner_file.empty()) return corners;
  const CornerFileReading reading = read_corner_file(corner_file);
  corners.corners = reading.corners;
  if (reading.found && !reading.corners) {
    corners.refused = true;
    problems.push_back({file_name_of(corner_file), 0,
                        reading.refusal + "; digitize refuses these corners, so no area has a printed_area"});
  }
  return corners;
}

SheetLayers read_sheet(const SheetPaths& paths, PointLayout layout, const Ellipsoid& ellipsoid) {
  SheetLayers layers;
  VsiFile point_file(paths.point_file);
  std::unique_ptr<VsiFile> outline_file;
  if (file_exists(paths.outline_file)) {
    outline_file = std::make_unique<VsiFile>(paths.outline_file);
  } else {
    layers.problems.push_back({file_name_of(paths.outline_file), 0, "no such outline file; the sheet has no lines or areas"});
  }
  SheetSources sources;
  sources.layout = layout;
  sources.point_file = &point_file;
  sources.point_line_feed_ends = records::RecordText::line_feed_ends(point_file);
  sources.point_name = file_name_of(paths.point_file);
  sources.outline_file = outline_file.get();
  sources.outline_line_feed_ends = outline_file && records::RecordText::line_feed_ends(*outline_file);
  sources.outline_name = file_name_of(paths.outline_file);
  sources.corners = area_corners(paths.corner_file, layers.problems);
  sources.ellipsoid = ellipsoid;
  std::optional<records::OutlineIndex> index;
  sources.outline_index = [&]() -> const records::OutlineIndex& {
    if (!index) {
      records::OutlineFileReader reader(*outline_file, sources.outline_line_feed_ends, sources.outline_name);
      index = records::index_outlines(reader);
    }
    return *index;
  };
  for (auto [kind, features] : {std::pair{LayerKind::points, &layers.points}, std::pair{LayerKind::lines, &layers.lines},
                                std::pair{LayerKind::areas, &layers.areas}}) {
    SheetCursor cursor(sources, kind);
    // Each layer's pass meets the outline file's damage; it is told once.
    std::vector<FileProblem> problems;
    while (std::optional<SheetFeature> feature = cursor.next(problems)) features->push_back(std::move(*feature));
    for (FileProblem& problem : problems) {
      const bool told = std::any_of(layers.problems.begin(), layers.problems.end(), [&](const FileProblem& p) {
        return p.file == problem.file && p.line == problem.line && p.what == problem.what;
      });
      if (!told) layers.problems.push_back(std::move(problem));
    }
  }
  return layers;
}

}  // namespace mapsheet::gis
