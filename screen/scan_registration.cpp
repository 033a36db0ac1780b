#include "screen/scan_registration.h"

#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "digitize/registration_check.h"
#include "digitize/tablet.h"
#include "textio/field_reader.h"
#include "textio/text_file_reader.h"

namespace mapsheet::screen {
namespace {

constexpr double seconds_per_degree = 3600;
constexpr double metres_per_km = 1000;
// Points along each graticule line: the lines curve a little on the grid, so a few dozen.
constexpr int points_per_graticule_line = 32;
constexpr int largest_graticule_lines = 400;
constexpr int placement_refinements = 4;
// The usual graticule intervals, seconds of arc, smallest first.
constexpr std::array<double, 10> usual_intervals{30, 60, 150, 300, 450, 600, 900, 1800, 3600, 7200};

// The corner file's text as the field reader takes it from a disk channel.
struct CornerFileSource final : textio::CharSource {
  explicit CornerFileSource(textio::TextFileReader& file) : file(file) {}
  std::optional<char> next() override {
    if (held) return std::exchange(held, std::nullopt);
    std::optional<char> c = textio::next_text_char(file);
    if (c == '\n' && file.line_feed_ends) c = '\r';
    return c;
  }
  void put_back(char c) override { held = c; }
  bool is_serial() const override { return false; }
  textio::TextFileReader& file;
  std::optional<char> held;
};

// Tablet units per scan pixel across and down: counts at 1000 per inch, times digitize's unit.
double units_per_pixel(double dpi) { return counts_per_inch / dpi * digitize::tablet_unit_per_count; }

// The offset from the fit's tablet origin of a scan position, in tablet units.
digitize::TabletPoint offset_of(const ScanRegistration& registration, ScanPoint point) {
  const double x = point.x * units_per_pixel(registration.scan.dpi_x);
  const double y = (static_cast<double>(registration.scan.height) - point.y) * units_per_pixel(registration.scan.dpi_y);
  return {x - registration.fit.tablet_origin.x, y - registration.fit.tablet_origin.y};
}

// tablet_to_grid's inverse for a grid offset from the grid origin (km): the tablet offset.
digitize::TabletPoint tablet_offset_of(const digitize::MapRegistration& fit, double northing_offset, double easting_offset) {
  const double u = easting_offset / fit.scale_factor_x;
  const double v = northing_offset / fit.scale_factor_y;
  return {u * fit.rotation_cosine + v * fit.rotation_sine, -u * fit.rotation_sine + v * fit.rotation_cosine};
}

ScanPoint scan_point_of_offset(const ScanRegistration& registration, digitize::TabletPoint offset) {
  const double x = (offset.x + registration.fit.tablet_origin.x) / units_per_pixel(registration.scan.dpi_x);
  const double y = (offset.y + registration.fit.tablet_origin.y) / units_per_pixel(registration.scan.dpi_y);
  return {x, static_cast<double>(registration.scan.height) - y};
}

}  // namespace

digitize::ControlCorners read_corner_file_at(const std::string& path) {
  textio::TextFileReader file = textio::open_text_reader(path);
  CornerFileSource source(file);
  digitize::ControlCorners corners{};
  // Each corner line is two double fields, read as digitize reads them.
  for (geodesy::GeoPoint& corner : corners) {
    corner.latitude = std::get<double>(textio::read_field(source, textio::ValueKind::double_));
    corner.longitude = std::get<double>(textio::read_field(source, textio::ValueKind::double_));
  }
  return corners;
}

ScanRegistration register_scan(const ScanGeometry& scan, const digitize::ControlCorners& corners,
                               const std::array<TabletCounts, digitize::corner_count>& corner_counts) {
  std::array<digitize::TabletPoint, digitize::corner_count> tablet{};
  // The positions digitize reads from the reports: each count times its single-precision 0.001.
  for (int corner = 0; corner < digitize::corner_count; ++corner)
    tablet[corner] = {static_cast<double>(corner_counts[corner].x) * digitize::tablet_unit_per_count,
                      static_cast<double>(corner_counts[corner].y) * digitize::tablet_unit_per_count};
  return {scan, corners, digitize::fit_registration(corners, tablet)};
}

geodesy::GridPoint grid_at(const ScanRegistration& registration, ScanPoint point) {
  const digitize::TabletPoint offset = offset_of(registration, point);
  return digitize::tablet_to_grid(registration.fit, offset.x, offset.y);
}

geodesy::GeoPoint geographic_at(const ScanRegistration& registration, ScanPoint point) {
  const geodesy::GridPoint grid = grid_at(registration, point);
  return geodesy::to_geographic(registration.fit.projection, grid.northing, grid.easting);
}

ScanPoint scan_point_of(const ScanRegistration& registration, geodesy::GeoPoint place) {
  const digitize::MapRegistration& fit = registration.fit;
  const geodesy::GridPoint target = geodesy::to_grid(fit.projection, place.latitude, place.longitude);
  digitize::TabletPoint offset = tablet_offset_of(fit, target.northing - fit.grid_origin.northing,
                                                  target.easting - fit.grid_origin.easting);
  // to_geographic's footpoint search stops at a tolerance, so it is not quite to_grid's inverse:
  // the miss, taken back to the grid, moves the point until digitize's own road gives `place`.
  for (int pass = 0; pass < placement_refinements; ++pass) {
    const geodesy::GridPoint grid = digitize::tablet_to_grid(fit, offset.x, offset.y);
    const geodesy::GeoPoint reached = geodesy::to_geographic(fit.projection, grid.northing, grid.easting);
    const geodesy::GridPoint reached_grid = geodesy::to_grid(fit.projection, reached.latitude, reached.longitude);
    const digitize::TabletPoint step = tablet_offset_of(fit, target.northing - reached_grid.northing,
                                                        target.easting - reached_grid.easting);
    offset.x += step.x;
    offset.y += step.y;
  }
  return scan_point_of_offset(registration, offset);
}

std::array<double, 6> grid_geotransform(const ScanRegistration& registration) {
  const digitize::MapRegistration& fit = registration.fit;
  const double a = units_per_pixel(registration.scan.dpi_x);
  const double b = units_per_pixel(registration.scan.dpi_y);
  const geodesy::GridPoint origin = grid_at(registration, {0, 0});
  // tablet_to_grid is linear in the offsets: easting = SX (dx cos R - dy sin R) + E0 and
  // northing = SY (dx sin R + dy cos R) + N0, with dx = a P - x0 and dy = b (H - L) - y0.
  return {origin.easting * metres_per_km,
          fit.scale_factor_x * fit.rotation_cosine * a * metres_per_km,
          fit.scale_factor_x * fit.rotation_sine * b * metres_per_km,
          origin.northing * metres_per_km,
          fit.scale_factor_y * fit.rotation_sine * a * metres_per_km,
          -fit.scale_factor_y * fit.rotation_cosine * b * metres_per_km};
}

std::string grid_proj_definition(const ScanRegistration& registration) {
  char definition[200];
  // digitize's central meridian is positive west; PROJ's is east.
  std::snprintf(definition, sizeof definition,
                "+proj=tmerc +lat_0=0 +lon_0=%.10g +k=%.10g +x_0=0 +y_0=0 +ellps=clrk66 +units=m +no_defs",
                -registration.fit.projection.central_meridian, geodesy::central_scale_factor);
  return definition;
}

double default_graticule_interval(const digitize::ControlCorners& corners) {
  const double height_seconds = std::fabs(corners[digitize::northwest].latitude - corners[digitize::southwest].latitude) * seconds_per_degree;
  double chosen = usual_intervals.front();
  for (double interval : usual_intervals)
    if (height_seconds / interval >= 3 - 1e-9) chosen = interval;
  return chosen;
}

std::vector<GraticuleLine> graticule(const ScanRegistration& registration, double interval_seconds) {
  if (!(interval_seconds > 0)) return {};
  double south = 90, north = -90, east = 180, west = -180;  // longitudes positive west
  for (const geodesy::GeoPoint& corner : registration.corners) {
    south = std::min(south, corner.latitude);
    north = std::max(north, corner.latitude);
    east = std::min(east, corner.longitude);
    west = std::max(west, corner.longitude);
  }
  const double step = interval_seconds / seconds_per_degree;
  // Multiples of the interval within the corners, the corners' own lines included against rounding.
  const auto multiples = [&](double low, double high) {
    std::vector<double> values;
    const double first = std::ceil(low / step - 1e-9), last = std::floor(high / step + 1e-9);
    if (last - first + 1 > largest_graticule_lines) return values;
    for (double k = first; k <= last; ++k) values.push_back(k * step);
    return values;
  };
  std::vector<GraticuleLine> lines;
  for (bool parallel : {true, false}) {
    for (double degrees : parallel ? multiples(south, north) : multiples(east, west)) {
      GraticuleLine line{parallel, degrees, {}};
      for (int i = 0; i <= points_per_graticule_line; ++i) {
        const double along = static_cast<double>(i) / points_per_graticule_line;
        const geodesy::GeoPoint place = parallel ? geodesy::GeoPoint{degrees, east + (west - east) * along}
                                                 : geodesy::GeoPoint{south + (north - south) * along, degrees};
        line.points.push_back(scan_point_of(registration, place));
      }
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

std::vector<std::string> check_lines(const ScanRegistration& registration) {
  const digitize::RegistrationCheck check = digitize::check_registration(registration.fit, counts_per_inch);
  return digitize::registration_check_lines(check, counts_per_inch);
}

std::optional<std::string> write_georeferenced_scan(const std::string& scan_path, const ScanRegistration& registration,
                                                    const std::string& out_path) {
  GDALAllRegister();
  GDALDatasetUniquePtr scan(GDALDataset::Open(scan_path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!scan) return "cannot read " + scan_path + ": " + CPLGetLastErrorMsg();
  // A virtual copy of the scan carries the new georeferencing; its pixels are the scan's own.
  const char* vrt_arguments[] = {"-of", "VRT", nullptr};
  GDALTranslateOptions* translate = GDALTranslateOptionsNew(const_cast<char**>(vrt_arguments), nullptr);
  GDALDatasetUniquePtr copy(GDALDataset::FromHandle(GDALTranslate("", GDALDataset::ToHandle(scan.get()), translate, nullptr)));
  GDALTranslateOptionsFree(translate);
  if (!copy) return "cannot copy " + scan_path + ": " + CPLGetLastErrorMsg();
  copy->SetGCPs(0, nullptr, static_cast<const OGRSpatialReference*>(nullptr));
  std::array<double, 6> transform = grid_geotransform(registration);
  OGRSpatialReference grid;
  grid.importFromProj4(grid_proj_definition(registration).c_str());
  grid.SetProjCS(("Sheet grid, Transverse Mercator at " + std::to_string(registration.fit.projection.central_meridian) + " W, NAD27").c_str());
  grid.SetWellKnownGeogCS("NAD27");
  if (copy->SetGeoTransform(transform.data()) != CE_None || copy->SetSpatialRef(&grid) != CE_None)
    return "cannot georeference " + scan_path + ": " + CPLGetLastErrorMsg();

  const std::string temporary = out_path + ".tmp" + std::to_string(::getpid());
  GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  const char* options[] = {"TILED=YES", "COMPRESS=DEFLATE", "BIGTIFF=IF_SAFER", nullptr};
  GDALDatasetUniquePtr written(gtiff->CreateCopy(temporary.c_str(), copy.get(), FALSE, const_cast<char**>(options), nullptr, nullptr));
  if (!written) {
    ::unlink(temporary.c_str());
    return "cannot write " + out_path + ": " + CPLGetLastErrorMsg();
  }
  written->FlushCache();
  written.reset();
  if (std::rename(temporary.c_str(), out_path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return "cannot write " + out_path + ": " + std::string(std::strerror(errno));
  }
  return std::nullopt;
}

}  // namespace mapsheet::screen
