#include "gis/ogr_layers.h"

#include <algorithm>
#include <optional>

#include "textio/failure.h"

#include "records/point_record.h"

namespace mapsheet::gis {
namespace {

constexpr int identifier_width = 5;
constexpr int nad27_epsg = 4267;

// The fields in the order sheet_read_layers gives them.
constexpr int identifier_field = 0, code_field = 1, printed_area_field = 1, geodesic_area_field = 2;

void add_string_field(OGRFeatureDefn* defn, const char* name, int width) {
  OGRFieldDefn field(name, OFTString);
  field.SetWidth(width);
  defn->AddFieldDefn(&field);
}

void add_real_field(OGRFeatureDefn* defn, const char* name) {
  OGRFieldDefn field(name, OFTReal);
  defn->AddFieldDefn(&field);
}

Position position_of(double x, double y) { return {y, -x}; }

// The vertices of a line string or a ring, as the record files hold them.
std::vector<Position> vertices_of(const OGRSimpleCurve& curve) {
  std::vector<Position> vertices;
  for (int i = 0; i < curve.getNumPoints(); ++i) vertices.push_back(position_of(curve.getX(i), curve.getY(i)));
  return vertices;
}

// A one-part collection stands for its part; anything else is left as it is.
const OGRGeometry* single_part(const OGRGeometry* geometry) {
  const auto type = wkbFlatten(geometry->getGeometryType());
  if (type != wkbMultiPoint && type != wkbMultiLineString && type != wkbMultiPolygon) return geometry;
  const auto* collection = geometry->toGeometryCollection();
  return collection->getNumGeometries() == 1 ? collection->getGeometryRef(0) : geometry;
}

std::string first_problem(const std::vector<Position>& vertices) {
  for (const Position& p : vertices)
    if (std::string problem = position_problem(p); !problem.empty()) return problem;
  return {};
}

// A string attribute of the feature, empty where the feature has no such field or it is unset.
std::string string_field(const OGRFeature* feature, const char* name) {
  const int index = feature->GetFieldIndex(name);
  return index >= 0 && feature->IsFieldSetAndNotNull(index) ? feature->GetFieldAsString(index) : "";
}

}  // namespace

SharedCrs sheet_crs() {
  SharedCrs crs(new OGRSpatialReference());
  crs->importFromEPSG(nad27_epsg);
  crs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return crs;
}

namespace {

// A file of nothing but NUL bytes: a record file zero-filled by a crash, as a file system leaves
// one whose blocks were allocated but never written. The programs read it as an empty file.
bool holds_only_nul(records::ByteSource& file) {
  std::vector<char> block(64 * 1024);
  std::uint64_t offset = 0;
  for (;;) {
    const std::size_t got = file.read_at(offset, block.data(), block.size());
    if (got == 0) return offset > 0;
    if (!std::all_of(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got), [](char c) { return c == 0; }))
      return false;
    offset += got;
  }
}

}  // namespace

OpenSheet::OpenSheet(SheetPaths paths, PointLayout layout, const Ellipsoid& ellipsoid, std::vector<FileProblem>& problems)
    : paths_(std::move(paths)), ellipsoid_(ellipsoid) {
  sources_.layout = layout;
  sources_.point_name = file_name_of(paths_.point_file);
  sources_.outline_name = file_name_of(paths_.outline_file);
  sources_.ellipsoid = ellipsoid_;
  sources_.outline_index = [this]() -> const records::OutlineIndex& {
    if (!index_) {
      records::OutlineFileReader reader(*outline_file_, sources_.outline_line_feed_ends, sources_.outline_name);
      index_ = records::index_outlines(reader);
    }
    return *index_;
  };
  open_files(problems);
}

void OpenSheet::open_files(std::vector<FileProblem>& problems) {
  point_stamp_ = stamp_of(paths_.point_file);
  outline_stamp_ = paths_.outline_file.empty() ? std::nullopt : stamp_of(paths_.outline_file);
  corner_stamp_ = paths_.corner_file.empty() ? std::nullopt : stamp_of(paths_.corner_file);
  point_file_ = std::make_unique<VsiFile>(paths_.point_file);
  sources_.point_file = point_file_.get();
  sources_.point_line_feed_ends = records::RecordText::line_feed_ends(*point_file_);
  if (holds_only_nul(*point_file_))
    problems.push_back({sources_.point_name, 0, "nothing but NUL bytes (a file a crash zero-filled); read as empty"});
  outline_file_.reset();
  if (outline_stamp_) {
    outline_file_ = std::make_unique<VsiFile>(paths_.outline_file);
    sources_.outline_line_feed_ends = records::RecordText::line_feed_ends(*outline_file_);
    if (holds_only_nul(*outline_file_))
      problems.push_back({sources_.outline_name, 0, "nothing but NUL bytes (a file a crash zero-filled); read as empty"});
  } else if (!paths_.outline_file.empty()) {  // standard input has none
    problems.push_back({sources_.outline_name, 0, "no such outline file; the sheet has no lines or areas"});
  }
  sources_.outline_file = outline_file_.get();
  sources_.corners = area_corners(paths_.corner_file, problems);
  index_.reset();
}

bool OpenSheet::refresh() {
  if (stamp_of(paths_.point_file) == point_stamp_ &&
      (paths_.outline_file.empty() || stamp_of(paths_.outline_file) == outline_stamp_) &&
      (paths_.corner_file.empty() || stamp_of(paths_.corner_file) == corner_stamp_))
    return false;
  std::vector<FileProblem> problems;
  try {
    open_files(problems);
  } catch (const textio::UntrappedFailure& failure) {
    // The point file is gone or unreadable for now: what was read stays, and the next look tries again.
    CPLError(CE_Warning, CPLE_FileIO, "%s: %s", sources_.point_name.c_str(),
             std::string(textio::failure_message(failure.code)).c_str());
    point_stamp_.reset();
    return false;
  }
  ++generation_;
  tell(problems);
  return true;
}

void OpenSheet::tell(std::vector<FileProblem>& problems) {
  for (FileProblem& problem : problems) {
    const bool told = std::any_of(told_.begin(), told_.end(), [&](const FileProblem& p) {
      return p.line == problem.line && p.file == problem.file && p.what == problem.what;
    });
    if (told) continue;
    CPLError(CE_Warning, CPLE_AppDefined, "%s", problem_text(problem).c_str());
    told_.push_back(std::move(problem));
  }
  problems.clear();
}

ReadLayer::ReadLayer(OpenSheet& sheet, LayerKind kind, const char* name, OGRwkbGeometryType type,
                     OGRSpatialReference* crs)
    : sheet_(sheet), kind_(kind), defn_(new OGRFeatureDefn(name)), crs_(crs), generation_(sheet.generation()) {
  defn_->Reference();
  defn_->SetGeomType(type);
  defn_->GetGeomFieldDefn(0)->SetSpatialRef(crs);
  SetDescription(name);
}

ReadLayer::~ReadLayer() { defn_->Release(); }

// A sheet that changed since (digitize appends to it while a GIS shows it): what was learnt of the
// old files goes, and reading starts again from the start of the new ones.
void ReadLayer::forget_if_stale() {
  sheet_.refresh();
  if (generation_ == sheet_.generation()) return;
  generation_ = sheet_.generation();
  checkpoints_.clear();
  count_.reset();
  extent_.reset();
  ahead_.reset();
  cursor_.reset();
  next_fid_ = 1;
}

void ReadLayer::ResetReading() {
  forget_if_stale();
  ahead_.reset();
  cursor_.reset();
  next_fid_ = 1;
}

// The areas' sizes are worked out by the read-ahead, a batch at a time on helper threads; the other
// layers have none to work out and are read a feature at a time.
void ReadLayer::start_reading() {
  ahead_.reset();
  cursor_.emplace(sheet_.sources(), kind_, false);
  read_index_ = 0;
  next_fid_ = 1;
  if (kind_ == LayerKind::areas)
    ahead_.emplace([this](std::vector<FileProblem>& problems) { return read_next(problems); },
                   AreaSizer(sheet_.sources().corners, sheet_.sources().ellipsoid), sizing_helpers());
}

std::optional<SheetFeature> ReadLayer::read_next(std::vector<FileProblem>& problems) {
  std::optional<SheetFeature> feature = next_of(*cursor_, read_index_, problems);
  if (feature) ++read_index_;
  return feature;
}

void ReadLayer::tell_read_failure(const textio::UntrappedFailure& failure) const {
  CPLError(CE_Failure, CPLE_FileIO, "%s: %s", sheet_.sources().point_name.c_str(),
           std::string(textio::failure_message(failure.code)).c_str());
}

// The next feature of `cursor`, which stands before feature `index` (from 0), with the problems
// met on the way: its place is kept when it is a checkpoint not yet kept, and the count is learnt
// at the end.
std::optional<SheetFeature> ReadLayer::next_of(SheetCursor& cursor, std::size_t index,
                                               std::vector<FileProblem>& problems) {
  const bool checkpoint = index % checkpoint_interval == 0 && index / checkpoint_interval == checkpoints_.size();
  const std::optional<SheetCursor::Place> before = checkpoint ? std::optional(cursor.place()) : std::nullopt;
  std::optional<SheetFeature> feature = cursor.next(problems);
  if (!feature) {
    if (index / checkpoint_interval <= checkpoints_.size()) count_ = static_cast<GIntBig>(index);
    return std::nullopt;
  }
  if (before) checkpoints_.push_back(*before);
  return feature;
}

OGRFeature* ReadLayer::to_feature(const SheetFeature& sheet_feature, GIntBig fid) const {
  auto feature = std::make_unique<OGRFeature>(defn_);
  feature->SetFID(fid);
  feature->SetField(identifier_field, sheet_feature.identifier.c_str());
  if (kind_ == LayerKind::points) {
    feature->SetField(code_field, sheet_feature.code.c_str());
    auto* point = new OGRPoint(-sheet_feature.position.longitude, sheet_feature.position.latitude);
    point->assignSpatialReference(crs_);
    feature->SetGeometryDirectly(point);
    return feature.release();
  }
  const std::vector<Position>& vertices = sheet_feature.vertices;
  const auto set_vertices = [&](OGRSimpleCurve& curve) {
    curve.setNumPoints(static_cast<int>(vertices.size()), FALSE);
    for (std::size_t i = 0; i < vertices.size(); ++i)
      curve.setPoint(static_cast<int>(i), -vertices[i].longitude, vertices[i].latitude);  // west negative
  };
  if (kind_ == LayerKind::lines) {
    auto* line = new OGRLineString();
    set_vertices(*line);
    line->assignSpatialReference(crs_);
    feature->SetGeometryDirectly(line);
    return feature.release();
  }
  if (sheet_feature.printed_area) feature->SetField(printed_area_field, *sheet_feature.printed_area);
  feature->SetField(geodesic_area_field, sheet_feature.geodesic_area);
  auto* ring = new OGRLinearRing();
  set_vertices(*ring);
  auto* polygon = new OGRPolygon();
  polygon->addRingDirectly(ring);
  polygon->assignSpatialReference(crs_);
  feature->SetGeometryDirectly(polygon);
  return feature.release();
}

OGRFeature* ReadLayer::GetNextFeature() {
  // A change another layer found has replaced the files the cursor read: read the new ones from
  // their start, as a change this layer finds does.
  if (!cursor_ || generation_ != sheet_.generation()) {
    forget_if_stale();
    start_reading();
  }
  for (;;) {
    std::optional<SheetFeature> sheet_feature;
    std::vector<FileProblem> problems;
    try {
      sheet_feature = ahead_ ? ahead_->next(problems) : read_next(problems);
      sheet_.tell(problems);
    } catch (const textio::UntrappedFailure& failure) {
      sheet_.tell(problems);
      tell_read_failure(failure);
    }
    if (!sheet_feature) return nullptr;
    OGRFeature* feature = to_feature(*sheet_feature, next_fid_++);
    if ((m_poFilterGeom == nullptr || FilterGeometry(feature->GetGeometryRef())) &&
        (m_poAttrQuery == nullptr || m_poAttrQuery->Evaluate(feature)))
      return feature;
    delete feature;
  }
}

// Reads features `index` and on with `cursor` from the last checkpoint before it, placing the
// checkpoints passed; the feature at `index` (from 0), or none when the layer has fewer.
std::optional<SheetFeature> ReadLayer::read_at(SheetCursor& cursor, std::size_t index) {
  std::size_t at = 0;
  if (!checkpoints_.empty()) {
    at = std::min(index / checkpoint_interval, checkpoints_.size() - 1) * checkpoint_interval;
    cursor.go_to(checkpoints_[at / checkpoint_interval]);
  }
  for (;; ++at) {
    std::vector<FileProblem> problems;
    std::optional<SheetFeature> feature = next_of(cursor, at, problems);
    sheet_.tell(problems);
    if (!feature || at == index) return feature;
  }
}

OGRFeature* ReadLayer::GetFeature(GIntBig fid) {
  forget_if_stale();
  if (fid < 1 || (count_ && fid > *count_)) return nullptr;
  try {
    SheetCursor cursor(sheet_.sources(), kind_, true);
    const std::optional<SheetFeature> feature = read_at(cursor, static_cast<std::size_t>(fid - 1));
    return feature ? to_feature(*feature, fid) : nullptr;
  } catch (const textio::UntrappedFailure& failure) {
    tell_read_failure(failure);
    return nullptr;
  }
}

// One pass over the layer, no feature built and no area worked out: the count, the extent and the
// checkpoints at once.
void ReadLayer::count_all() {
  SheetCursor cursor(sheet_.sources(), kind_, false);
  OGREnvelope extent;
  checkpoints_.clear();
  try {
    for (std::size_t index = 0;; ++index) {
      std::vector<FileProblem> problems;
      const std::optional<SheetFeature> feature = next_of(cursor, index, problems);
      sheet_.tell(problems);
      if (!feature) break;
      if (kind_ == LayerKind::points) {
        extent.Merge(-feature->position.longitude, feature->position.latitude);
      } else {
        for (const Position& p : feature->vertices) extent.Merge(-p.longitude, p.latitude);
      }
    }
  } catch (const textio::UntrappedFailure& failure) {
    tell_read_failure(failure);
    checkpoints_.clear();
    count_.reset();
    return;
  }
  extent_ = extent;
}

GIntBig ReadLayer::GetFeatureCount(int force) {
  if (m_poFilterGeom != nullptr || m_poAttrQuery != nullptr) return OGRLayer::GetFeatureCount(force);
  forget_if_stale();
  if (!count_) count_all();
  return count_.value_or(0);
}

OGRErr ReadLayer::GetExtent(OGREnvelope* extent, int force) {
  forget_if_stale();
  if (!extent_) {
    if (!force) return OGRERR_FAILURE;
    count_all();
  }
  if (!extent_ || !extent_->IsInit()) return OGRERR_FAILURE;
  *extent = *extent_;
  return OGRERR_NONE;
}

int ReadLayer::TestCapability(const char* capability) {
  if (EQUAL(capability, OLCRandomRead) || EQUAL(capability, OLCStringsAsUTF8)) return TRUE;
  if (EQUAL(capability, OLCFastFeatureCount))
    return m_poFilterGeom == nullptr && m_poAttrQuery == nullptr && count_.has_value();
  if (EQUAL(capability, OLCFastGetExtent)) return extent_.has_value();
  return FALSE;
}

std::vector<std::unique_ptr<ReadLayer>> sheet_read_layers(OpenSheet& sheet, OGRSpatialReference* crs) {
  std::vector<std::unique_ptr<ReadLayer>> layers;
  auto points = std::make_unique<ReadLayer>(sheet, LayerKind::points, "points", wkbPoint, crs);
  add_string_field(points->defn(), "identifier", identifier_width);
  add_string_field(points->defn(), "code", 1);
  auto lines = std::make_unique<ReadLayer>(sheet, LayerKind::lines, "lines", wkbLineString, crs);
  add_string_field(lines->defn(), "identifier", identifier_width);
  auto areas = std::make_unique<ReadLayer>(sheet, LayerKind::areas, "areas", wkbPolygon, crs);
  add_string_field(areas->defn(), "identifier", identifier_width);
  add_real_field(areas->defn(), "printed_area");
  add_real_field(areas->defn(), "geodesic_area");
  layers.push_back(std::move(points));
  layers.push_back(std::move(lines));
  layers.push_back(std::move(areas));
  return layers;
}

WriteLayer::WriteLayer(WriteTarget& target, const char* name, const OGRSpatialReference* source_crs,
                       OGRSpatialReference* crs)
    : target_(target), defn_(new OGRFeatureDefn(name)) {
  defn_->Reference();
  defn_->SetGeomType(wkbUnknown);
  defn_->GetGeomFieldDefn(0)->SetSpatialRef(crs);
  SetDescription(name);
  if (source_crs != nullptr && !source_crs->IsSame(crs)) {
    OGRSpatialReference source(*source_crs);
    source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    to_sheet_.reset(OGRCreateCoordinateTransformation(&source, crs));
  }
}

WriteLayer::~WriteLayer() { defn_->Release(); }

int WriteLayer::TestCapability(const char* capability) {
  return EQUAL(capability, OLCSequentialWrite) || EQUAL(capability, OLCCreateField) ||
         EQUAL(capability, OLCStringsAsUTF8);
}

OGRErr WriteLayer::CreateField(OGRFieldDefn* field, int) {
  // Every field is taken, so that its features come; only identifier and code reach the files,
  // and any other is said once. The areas' sizes are worked out from the outline again on reading.
  defn_->AddFieldDefn(field);
  const std::string name = field->GetNameRef();
  if (!EQUAL(name.c_str(), "identifier") && !EQUAL(name.c_str(), "code") && !EQUAL(name.c_str(), "printed_area") &&
      !EQUAL(name.c_str(), "geodesic_area") && target_.warn_of_fields)
    CPLError(CE_Warning, CPLE_AppDefined,
             "%s: field '%s' of layer %s is not written (the record files hold an identifier and a code alone)",
             target_.file_name.c_str(), name.c_str(), GetDescription());
  return OGRERR_NONE;
}

// Named by its feature number when it has one (ogr2ogr passes none, and names the source's own
// number in the line after this one), and by its identifier.
OGRErr WriteLayer::refuse(const OGRFeature* feature, const std::string& why) {
  std::string which = feature->GetFID() == OGRNullFID ? std::string("a feature")
                                                       : "feature " + std::to_string(feature->GetFID());
  which += std::string(" of layer ") + GetDescription();
  if (const std::string identifier = string_field(feature, "identifier"); !identifier.empty())
    which += " (identifier " + identifier + ")";
  CPLError(CE_Failure, CPLE_AppDefined, "%s: %s: %s", target_.file_name.c_str(), which.c_str(), why.c_str());
  target_.failed = true;
  return OGRERR_FAILURE;
}

OGRErr WriteLayer::ICreateFeature(OGRFeature* feature) {
  const std::string identifier = string_field(feature, "identifier");
  if (std::string problem = identifier_problem(identifier); !problem.empty()) return refuse(feature, problem);
  std::string code = string_field(feature, "code");
  if (code == " ") code.clear();  // a blank code reads back as none
  if (std::string problem = code_problem(code); !problem.empty()) return refuse(feature, problem);

  const OGRGeometry* source = feature->GetGeometryRef();
  if (source == nullptr || source->IsEmpty()) return refuse(feature, "no geometry");
  std::unique_ptr<OGRGeometry> geometry(source->clone());
  if (to_sheet_ && geometry->transform(to_sheet_.get()) != OGRERR_NONE)
    return refuse(feature, "its coordinates cannot be transformed to NAD27 (EPSG:4267)");
  const OGRGeometry* part = single_part(geometry.get());
  switch (wkbFlatten(part->getGeometryType())) {
    case wkbPoint: {
      const Position position = position_of(part->toPoint()->getX(), part->toPoint()->getY());
      if (std::string problem = position_problem(position); !problem.empty()) return refuse(feature, problem);
      target_.writer.add_point(identifier, code, position);
      return OGRERR_NONE;
    }
    case wkbLineString: {
      std::vector<Position> vertices = vertices_of(*part->toLineString());
      if (vertices.size() < 2) return refuse(feature, "a line of fewer than two vertices");
      if (std::string problem = first_problem(vertices); !problem.empty()) return refuse(feature, problem);
      // Its own record, when it needs one, at its first vertex.
      const Position first = vertices.front();
      target_.writer.add_outline({identifier, std::move(vertices), first});
      return OGRERR_NONE;
    }
    case wkbPolygon: {
      const OGRPolygon* polygon = part->toPolygon();
      if (polygon->getNumInteriorRings() > 0) return refuse(feature, "a polygon with holes (an outline has one ring)");
      std::vector<Position> vertices = vertices_of(*polygon->getExteriorRing());
      if (vertices.size() < 4) return refuse(feature, "a polygon of fewer than three corners");
      if (std::string problem = first_problem(vertices); !problem.empty()) return refuse(feature, problem);
      // Its own record, when it needs one, at its centroid (the first vertex when that fails).
      Position position = vertices.front();
      OGRPoint centroid;
      CPLPushErrorHandler(CPLQuietErrorHandler);
      if (polygon->Centroid(&centroid) == OGRERR_NONE && !centroid.IsEmpty())
        position = position_of(centroid.getX(), centroid.getY());
      CPLPopErrorHandler();
      target_.writer.add_outline({identifier, std::move(vertices), position});
      return OGRERR_NONE;
    }
    default:
      return refuse(feature, std::string("a ") + OGRGeometryTypeToName(part->getGeometryType()) +
                                 " geometry (the record files hold points, lines and polygons of one part)");
  }
}

}  // namespace mapsheet::gis
