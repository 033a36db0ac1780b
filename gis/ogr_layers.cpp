#include "gis/ogr_layers.h"

#include <optional>

#include "records/point_record.h"

namespace mapsheet::gis {
namespace {

constexpr int identifier_width = 5;
constexpr int nad27_epsg = 4267;

OGRPoint to_point(const Position& p) { return OGRPoint(-p.longitude, p.latitude); }  // west negative

void add_string_field(OGRFeatureDefn* defn, const char* name, int width) {
  OGRFieldDefn field(name, OFTString);
  field.SetWidth(width);
  defn->AddFieldDefn(&field);
}

void add_real_field(OGRFeatureDefn* defn, const char* name) {
  OGRFieldDefn field(name, OFTReal);
  defn->AddFieldDefn(&field);
}

// A line string or a ring through the vertices, each placed as to_point places it.
template <class Curve>
Curve to_curve(const std::vector<Position>& vertices) {
  Curve curve;
  for (const Position& p : vertices) {
    const OGRPoint vertex = to_point(p);
    curve.addPoint(&vertex);
  }
  return curve;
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

std::unique_ptr<OGRSpatialReference> sheet_crs() {
  auto crs = std::make_unique<OGRSpatialReference>();
  crs->importFromEPSG(nad27_epsg);
  crs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return crs;
}

ReadLayer::ReadLayer(const char* name, OGRwkbGeometryType type, OGRSpatialReference* crs)
    : defn_(new OGRFeatureDefn(name)) {
  defn_->Reference();
  defn_->SetGeomType(type);
  defn_->GetGeomFieldDefn(0)->SetSpatialRef(crs);
  SetDescription(name);
}

ReadLayer::~ReadLayer() {
  features_.clear();
  defn_->Release();
}

void ReadLayer::add(std::unique_ptr<OGRFeature> feature) {
  feature->SetFID(static_cast<GIntBig>(features_.size()) + 1);
  features_.push_back(std::move(feature));
}

OGRFeature* ReadLayer::GetNextFeature() {
  while (next_ < features_.size()) {
    const OGRFeature* feature = features_[next_++].get();
    if ((m_poFilterGeom == nullptr || FilterGeometry(const_cast<OGRFeature*>(feature)->GetGeometryRef())) &&
        (m_poAttrQuery == nullptr || m_poAttrQuery->Evaluate(const_cast<OGRFeature*>(feature))))
      return feature->Clone();
  }
  return nullptr;
}

OGRFeature* ReadLayer::GetFeature(GIntBig fid) {
  if (fid < 1 || fid > static_cast<GIntBig>(features_.size())) return nullptr;
  return features_[static_cast<std::size_t>(fid - 1)]->Clone();
}

GIntBig ReadLayer::GetFeatureCount(int force) {
  if (m_poFilterGeom == nullptr && m_poAttrQuery == nullptr) return static_cast<GIntBig>(features_.size());
  return OGRLayer::GetFeatureCount(force);
}

int ReadLayer::TestCapability(const char* capability) {
  if (EQUAL(capability, OLCRandomRead) || EQUAL(capability, OLCStringsAsUTF8)) return TRUE;
  if (EQUAL(capability, OLCFastFeatureCount)) return m_poFilterGeom == nullptr && m_poAttrQuery == nullptr;
  return FALSE;
}

std::vector<std::unique_ptr<ReadLayer>> sheet_read_layers(const SheetLayers& sheet, OGRSpatialReference* crs) {
  std::vector<std::unique_ptr<ReadLayer>> layers;
  auto points = std::make_unique<ReadLayer>("points", wkbPoint, crs);
  add_string_field(points->defn(), "identifier", identifier_width);
  add_string_field(points->defn(), "code", 1);
  for (const SheetPoint& point : sheet.points) {
    auto feature = std::make_unique<OGRFeature>(points->defn());
    feature->SetField("identifier", point.identifier.c_str());
    feature->SetField("code", point.code.c_str());
    OGRPoint geometry = to_point(point.position);
    geometry.assignSpatialReference(crs);
    feature->SetGeometry(&geometry);
    points->add(std::move(feature));
  }
  auto lines = std::make_unique<ReadLayer>("lines", wkbLineString, crs);
  add_string_field(lines->defn(), "identifier", identifier_width);
  for (const SheetLine& line : sheet.lines) {
    auto feature = std::make_unique<OGRFeature>(lines->defn());
    feature->SetField("identifier", line.identifier.c_str());
    OGRLineString geometry = to_curve<OGRLineString>(line.vertices);
    geometry.assignSpatialReference(crs);
    feature->SetGeometry(&geometry);
    lines->add(std::move(feature));
  }
  auto areas = std::make_unique<ReadLayer>("areas", wkbPolygon, crs);
  add_string_field(areas->defn(), "identifier", identifier_width);
  add_real_field(areas->defn(), "printed_area");
  add_real_field(areas->defn(), "geodesic_area");
  for (const SheetArea& area : sheet.areas) {
    auto feature = std::make_unique<OGRFeature>(areas->defn());
    feature->SetField("identifier", area.identifier.c_str());
    if (area.printed_area) feature->SetField("printed_area", *area.printed_area);
    feature->SetField("geodesic_area", area.geodesic_area);
    OGRPolygon geometry;
    OGRLinearRing ring = to_curve<OGRLinearRing>(area.ring);
    geometry.addRing(&ring);
    geometry.assignSpatialReference(crs);
    feature->SetGeometry(&geometry);
    areas->add(std::move(feature));
  }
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
  // Every field is taken; only identifier and code reach the files.
  defn_->AddFieldDefn(field);
  return OGRERR_NONE;
}

OGRErr WriteLayer::refuse(const OGRFeature* feature, const std::string& why) {
  std::string which = "feature " + std::to_string(features_seen_) + " of layer " + GetDescription();
  if (const std::string identifier = string_field(feature, "identifier"); !identifier.empty())
    which += " (identifier " + identifier + ")";
  CPLError(CE_Failure, CPLE_AppDefined, "%s: %s: %s; nothing is written", target_.file_name.c_str(), which.c_str(),
           why.c_str());
  target_.failed = true;
  return OGRERR_FAILURE;
}

OGRErr WriteLayer::ICreateFeature(OGRFeature* feature) {
  ++features_seen_;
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
