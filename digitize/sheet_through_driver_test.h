#pragma once
// For the record-file tests: a sheet as GIS tools get it, through GDAL and the build's MAPSHEET
// plugin (the folder GIS_PLUGIN_DIR, where the build has GDAL): every point record with the code
// the driver pairs it with ("A" when the next outline names it), every outline of the lines and
// areas layers with its vertices, and the warnings the driver gave on reading.

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#ifdef GIS_PLUGIN_DIR
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>

#include <cstdlib>
#endif

namespace mapsheet::digitize {

struct DriverSheet {
  struct Point {
    std::string identifier, code;
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
  };
  struct Outline {
    std::string identifier;
    std::vector<std::pair<double, double>> vertices;
    bool operator==(const Outline&) const = default;
  };
  std::vector<Point> points;
  std::vector<Outline> lines, areas;
  std::vector<std::string> warnings;  // and GDAL's error when it could not open the sheet
  bool opened = true;
  bool operator==(const DriverSheet&) const = default;
};

// For GoogleTest's messages: the sheet a line a feature.
inline void PrintTo(const DriverSheet& sheet, std::ostream* out) {
  out->precision(12);
  if (!sheet.opened) *out << "(not opened)\n";
  for (const DriverSheet::Point& p : sheet.points)
    *out << "point " << p.identifier << " code '" << p.code << "' at " << p.x << " " << p.y << "\n";
  for (const auto& [layer, outlines] : {std::pair{"line", &sheet.lines}, std::pair{"area", &sheet.areas}}) {
    for (const DriverSheet::Outline& o : *outlines) {
      *out << layer << " " << o.identifier << ":";
      for (const auto& [x, y] : o.vertices) *out << " " << x << " " << y;
      *out << "\n";
    }
  }
  for (const std::string& warning : sheet.warnings) *out << "warning: " << warning << "\n";
}

#ifdef GIS_PLUGIN_DIR
namespace driver_reading {

inline void collect_warning(CPLErr, CPLErrorNum, const char* message) {
  auto* warnings = static_cast<std::vector<std::string>*>(CPLGetErrorHandlerUserData());
  warnings->push_back(message);
}

inline std::vector<DriverSheet::Outline> outlines_of(OGRLayerH layer) {
  std::vector<DriverSheet::Outline> outlines;
  OGR_L_ResetReading(layer);
  while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
    DriverSheet::Outline outline{OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "identifier")), {}};
    OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
    // An area's points are its ring's.
    if (geometry != nullptr && OGR_G_GetGeometryCount(geometry) > 0) geometry = OGR_G_GetGeometryRef(geometry, 0);
    for (int i = 0; geometry != nullptr && i < OGR_G_GetPointCount(geometry); ++i)
      outline.vertices.emplace_back(OGR_G_GetX(geometry, i), OGR_G_GetY(geometry, i));
    outlines.push_back(std::move(outline));
    OGR_F_Destroy(feature);
  }
  return outlines;
}

}  // namespace driver_reading
#endif

// Whether the build has the GIS driver to read sheets with.
inline bool driver_built() {
#ifdef GIS_PLUGIN_DIR
  return true;
#else
  return false;
#endif
}

// The sheet of `point_file` (a path; relative to the current directory) as the driver reads it;
// not `opened`, with GDAL's error among the warnings, when it cannot be opened. Nothing when the
// build has no driver.
inline std::optional<DriverSheet> read_through_driver(const std::string& point_file) {
#ifdef GIS_PLUGIN_DIR
  static const bool registered = [] {
    ::setenv("GDAL_DRIVER_PATH", GIS_PLUGIN_DIR, 1);
    GDALAllRegister();
    return GDALGetDriverByName("MAPSHEET") != nullptr;
  }();
  DriverSheet sheet;
  if (!registered) {
    sheet.opened = false;
    sheet.warnings.push_back("GDAL has no MAPSHEET driver: no plugin in " GIS_PLUGIN_DIR);
    return sheet;
  }
  CPLPushErrorHandlerEx(driver_reading::collect_warning, &sheet.warnings);
  const char* const only_mapsheet[] = {"MAPSHEET", nullptr};
  GDALDatasetH dataset = GDALOpenEx(point_file.c_str(), GDAL_OF_VECTOR, only_mapsheet, nullptr, nullptr);
  if (dataset != nullptr) {
    OGRLayerH points = GDALDatasetGetLayerByName(dataset, "points");
    OGR_L_ResetReading(points);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(points)) {
      OGRGeometryH point = OGR_F_GetGeometryRef(feature);
      sheet.points.push_back({OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "identifier")),
                              OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "code")),
                              OGR_G_GetX(point, 0), OGR_G_GetY(point, 0)});
      OGR_F_Destroy(feature);
    }
    sheet.lines = driver_reading::outlines_of(GDALDatasetGetLayerByName(dataset, "lines"));
    sheet.areas = driver_reading::outlines_of(GDALDatasetGetLayerByName(dataset, "areas"));
    GDALClose(dataset);
  }
  CPLPopErrorHandler();
  sheet.opened = dataset != nullptr;
  return sheet;
#else
  (void)point_file;
  return std::nullopt;
#endif
}

}  // namespace mapsheet::digitize
