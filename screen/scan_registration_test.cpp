// The scan's registration against digitize's own road, and the GeoTIFF's accuracy through GDAL and
// PROJ on a 7.5' sheet at 1:24,000 and a 1 by 2 degree sheet at 1:250,000, beside a first-order
// polynomial on the same four corners as latitude/longitude control points (what gdalwarp -order 1
// fits from gdal_translate -gcp).

#include "screen/scan_registration.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "geodesy/central_meridian.h"
#include "testing/temp_dir.h"

namespace mapsheet::screen {
namespace {

// A sheet printed in its own grid and scanned: its corners, scale and the scan's resolution.
struct SyntheticSheet {
  const char* name;
  double south, north, east, west;  // degrees; longitudes positive west
  double scale;                      // 1:scale
  double dpi;
  double turn_degrees;               // the sheet's turn on the scanner
};

constexpr SyntheticSheet sheets[] = {
    {"7.5' at 1:24,000", 40.0, 40.125, 105.0, 105.125, 24000, 600, 0.4},
    {"1x2 degrees at 1:250,000", 40.0, 41.0, 104.0, 106.0, 250000, 200, -0.6},
};

constexpr double margin_inch = 1;
constexpr double mm_per_inch = 25.4;

// The scan of `sheet`: its size, and the corner reports' counts (NW, SW, SE, NE) where the sheet's
// own grid puts the printed corners.
struct ScannedSheet {
  ScanGeometry scan;
  digitize::ControlCorners corners{};
  std::array<TabletCounts, digitize::corner_count> counts{};
  geodesy::GridProjection grid;
  double scale = 0;
};

ScannedSheet scan_of(const SyntheticSheet& sheet) {
  ScannedSheet scanned;
  scanned.scale = sheet.scale;
  scanned.corners = {geodesy::GeoPoint{sheet.north, sheet.west}, {sheet.south, sheet.west}, {sheet.south, sheet.east},
                     {sheet.north, sheet.east}};
  scanned.grid = geodesy::setup_projection(geodesy::digitize_central_meridian(sheet.west, sheet.east));
  // The printed sheet in inches on the paper, from the grid (km) at the sheet's scale.
  std::array<std::pair<double, double>, 4> paper{};
  double min_x = 1e300, min_y = 1e300, max_x = -1e300, max_y = -1e300;
  const double turn = sheet.turn_degrees * M_PI / 180;
  for (int i = 0; i < 4; ++i) {
    const geodesy::GridPoint g = geodesy::to_grid(scanned.grid, scanned.corners[i].latitude, scanned.corners[i].longitude);
    const double x = g.easting * 1e6 / sheet.scale / mm_per_inch, y = g.northing * 1e6 / sheet.scale / mm_per_inch;
    paper[i] = {x * std::cos(turn) - y * std::sin(turn), x * std::sin(turn) + y * std::cos(turn)};
    min_x = std::min(min_x, paper[i].first), max_x = std::max(max_x, paper[i].first);
    min_y = std::min(min_y, paper[i].second), max_y = std::max(max_y, paper[i].second);
  }
  scanned.scan = {std::lround((max_x - min_x + 2 * margin_inch) * sheet.dpi), std::lround((max_y - min_y + 2 * margin_inch) * sheet.dpi),
                  sheet.dpi, sheet.dpi};
  for (int i = 0; i < 4; ++i) {
    const double x_pixel = (paper[i].first - min_x + margin_inch) * sheet.dpi;
    const double y_pixel = static_cast<double>(scanned.scan.height) - (paper[i].second - min_y + margin_inch) * sheet.dpi;
    scanned.counts[i] = *counts_at(scanned.scan, x_pixel, y_pixel);
  }
  return scanned;
}

// Distance on the sheet (mm) between two places, through the sheet's grid.
double sheet_mm_between(const ScannedSheet& scanned, geodesy::GeoPoint a, geodesy::GeoPoint b) {
  const geodesy::GridPoint ga = geodesy::to_grid(scanned.grid, a.latitude, a.longitude);
  const geodesy::GridPoint gb = geodesy::to_grid(scanned.grid, b.latitude, b.longitude);
  return std::hypot(ga.northing - gb.northing, ga.easting - gb.easting) * 1e6 / scanned.scale;
}

// The 16 graticule points: a 4 by 4 grid of parallels and meridians across the sheet.
std::vector<geodesy::GeoPoint> graticule_points(const SyntheticSheet& sheet) {
  std::vector<geodesy::GeoPoint> points;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      points.push_back({sheet.south + (sheet.north - sheet.south) * i / 3, sheet.east + (sheet.west - sheet.east) * j / 3});
  return points;
}

// An empty scan of the sheet's size (sparse: no pixel is stored), at `path`.
void write_blank_scan(const std::string& path, const ScanGeometry& scan) {
  GDALAllRegister();
  const char* options[] = {"SPARSE_OK=TRUE", "TILED=YES", nullptr};
  GDALDatasetUniquePtr blank(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
      path.c_str(), static_cast<int>(scan.width), static_cast<int>(scan.height), 1, GDT_Byte, const_cast<char**>(options)));
  ASSERT_TRUE(blank);
}

TEST(scan_registration, places_the_graticule_where_digitize_maps_a_report_back_to_it) {
  for (const SyntheticSheet& sheet : sheets) {
    const ScannedSheet scanned = scan_of(sheet);
    const ScanRegistration registration = register_scan(scanned.scan, scanned.corners, scanned.counts);
    for (const geodesy::GeoPoint& place : graticule_points(sheet)) {
      const geodesy::GeoPoint back = geographic_at(registration, scan_point_of(registration, place));
      EXPECT_LT(sheet_mm_between(scanned, place, back), 1e-6) << sheet.name;
    }
    // The corner reports' own positions map to the corners as digitize maps them (SW exactly).
    const ScanPoint sw = scan_point_at(scanned.scan, static_cast<double>(scanned.counts[digitize::southwest].x),
                                       static_cast<double>(scanned.counts[digitize::southwest].y));
    const geodesy::GridPoint sw_grid = grid_at(registration, sw);
    EXPECT_NEAR(sw_grid.northing, registration.fit.grid_origin.northing, 1e-9) << sheet.name;
    EXPECT_NEAR(sw_grid.easting, registration.fit.grid_origin.easting, 1e-9) << sheet.name;
  }
}

TEST(scan_registration, default_graticule_divides_the_sheet_into_three_or_more) {
  EXPECT_EQ(default_graticule_interval({geodesy::GeoPoint{40.125, 105.125}, {40, 105.125}, {40, 105}, {40.125, 105}}), 150);
  EXPECT_EQ(default_graticule_interval({geodesy::GeoPoint{41, 106}, {40, 106}, {40, 104}, {41, 104}}), 900);
  EXPECT_EQ(default_graticule_interval({geodesy::GeoPoint{40.25, 105.25}, {40, 105.25}, {40, 105}, {40.25, 105}}), 300);
}

TEST(georeferenced_scan, places_sixteen_graticule_points_within_0_05_mm_of_digitize) {
  testing::TempDir dir;
  for (const SyntheticSheet& sheet : sheets) {
    const ScannedSheet scanned = scan_of(sheet);
    const ScanRegistration registration = register_scan(scanned.scan, scanned.corners, scanned.counts);
    const std::string scan_path = dir.file("blank.tif"), out = dir.file("grid.tif");
    write_blank_scan(scan_path, scanned.scan);
    ASSERT_EQ(write_georeferenced_scan(scan_path, registration, out), std::nullopt);

    // The GeoTIFF as any GDAL reader takes it: its geotransform, then PROJ from its coordinate
    // system to latitude and longitude on its own datum.
    GDALDatasetUniquePtr tif(GDALDataset::Open(out.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(tif);
    double gt[6];
    ASSERT_EQ(tif->GetGeoTransform(gt), CE_None);
    OGRSpatialReference grid(*tif->GetSpatialRef());
    OGRSpatialReference geographic;
    geographic.CopyGeogCSFrom(&grid);
    geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    grid.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> to_geographic(OGRCreateCoordinateTransformation(&grid, &geographic));
    ASSERT_TRUE(to_geographic);
    // PROJ's other Transverse Mercator (Evenden and Snyder's series), for the comparison.
    OGRSpatialReference approx;
    approx.importFromProj4((grid_proj_definition(registration) + " +approx").c_str());
    approx.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> approx_geographic(OGRCreateCoordinateTransformation(&approx, &geographic));
    ASSERT_TRUE(approx_geographic);

    // The first-order polynomial on the four corners as latitude/longitude control points, at the
    // pixels of the corner reports.
    std::vector<GDAL_GCP> gcps(4);
    for (int i = 0; i < 4; ++i) {
      const ScanPoint corner = scan_point_at(scanned.scan, static_cast<double>(scanned.counts[i].x), static_cast<double>(scanned.counts[i].y));
      gcps[i] = GDAL_GCP{const_cast<char*>(""), const_cast<char*>(""), corner.x, corner.y,
                         -scanned.corners[i].longitude, scanned.corners[i].latitude, 0};
    }
    void* polynomial = GDALCreateGCPTransformer(4, gcps.data(), 1, FALSE);
    ASSERT_NE(polynomial, nullptr);

    double worst = 0, worst_approx = 0, worst_polynomial = 0;
    for (const geodesy::GeoPoint& place : graticule_points(sheet)) {
      const ScanPoint pixel = scan_point_of(registration, place);
      double x = gt[0] + pixel.x * gt[1] + pixel.y * gt[2], y = gt[3] + pixel.x * gt[4] + pixel.y * gt[5];
      double ax = x, ay = y;
      ASSERT_TRUE(to_geographic->Transform(1, &x, &y));
      ASSERT_TRUE(approx_geographic->Transform(1, &ax, &ay));
      double px = pixel.x, py = pixel.y, pz = 0;
      int ok = 0;
      GDALGCPTransform(polynomial, FALSE, 1, &px, &py, &pz, &ok);
      ASSERT_TRUE(ok);
      worst = std::max(worst, sheet_mm_between(scanned, place, {y, -x}));
      worst_approx = std::max(worst_approx, sheet_mm_between(scanned, place, {ay, -ax}));
      worst_polynomial = std::max(worst_polynomial, sheet_mm_between(scanned, place, {py, -px}));
    }
    GDALDestroyGCPTransformer(polynomial);
    std::printf("%s: GeoTIFF through PROJ %.1e mm (PROJ +approx %.1e mm), first-order polynomial on the corners %.3f mm\n",
                sheet.name, worst, worst_approx, worst_polynomial);
    EXPECT_LT(worst, 0.05) << sheet.name;
    // The polynomial cannot follow the graticule's trapezoid: it misses by far more.
    EXPECT_GT(worst_polynomial, 4 * worst) << sheet.name;
  }
}

}  // namespace
}  // namespace mapsheet::screen
