// The driver as GIS tools meet it: loaded by GDAL as the plugin of the build (GDAL_DRIVER_PATH),
// through GDAL's C API.

#include "gis/ogr_driver.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "records/point_record.h"
#include "records/record_line.h"
#include "testing/record_file_cases.h"
#include "testing/temp_dir.h"
#include "testing/text_bytes.h"

namespace mapsheet::gis {
namespace {

using testing::closed_text;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::string testdata = GIS_TESTDATA;

// SetUpTestSuite runs once, before the first test of the suite, so all tests share one GDAL driver
// registry. The tests take the driver from that registry by name or let GDAL pick it for a path;
// none calls register_mapsheet_driver itself.
class PluginDriver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must come before GDALAllRegister, which looks for plugins while it registers. The final 1
    // replaces a value already in the environment, so a driver folder set by the user does not
    // decide which plugin is tested.
    setenv("GDAL_DRIVER_PATH", GIS_PLUGIN_DIR, 1);
    GDALAllRegister();
  }
};

// Owns the handle for one test and closes it on scope exit, also when an ASSERT returns early. A
// failed open leaves it null, so tests check it before use. Layer handles belong to the dataset
// and are valid only while this object lives.
struct Dataset {
  explicit Dataset(const std::string& path) : handle(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr)) {}
  ~Dataset() {
    if (handle) GDALClose(handle);
  }
  GDALDatasetH handle;
};

// The lines of a text file as the field reader sees them (CR LF ends, to the end mark).
std::vector<std::string> text_lines(const std::string& path) {
  std::string bytes = read_file(path);
  // Without an end mark find gives npos, and substr then keeps the whole file.
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", start);
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST_F(PluginDriver, is_loaded_from_the_plugin_folder) {
  GDALDriverH driver = GDALGetDriverByName(driver_name);
  ASSERT_NE(driver, nullptr);
  EXPECT_STREQ(GDALGetMetadataItem(driver, GDAL_DCAP_VECTOR, nullptr), "YES");
  EXPECT_STREQ(GDALGetMetadataItem(driver, GDAL_DCAP_CREATE, nullptr), "YES");
}

TEST_F(PluginDriver, reads_the_demo_sheet_back_with_every_feature_at_its_record_line_position) {
  Dataset sheet(testdata + "/DEMOSHT.PNT");
  ASSERT_NE(sheet.handle, nullptr);
  EXPECT_STREQ(GDALGetDriverShortName(GDALGetDatasetDriver(sheet.handle)), driver_name);
  ASSERT_EQ(GDALDatasetGetLayerCount(sheet.handle), 3);
  const struct {
    const char* name;
    GIntBig features;
  } layers[] = {{"points", 3}, {"lines", 1}, {"areas", 1}};
  for (const auto& expected : layers) {
    OGRLayerH layer = GDALDatasetGetLayerByName(sheet.handle, expected.name);
    ASSERT_NE(layer, nullptr) << expected.name;
    // TRUE makes the layer count its features even where that means reading through them.
    EXPECT_EQ(OGR_L_GetFeatureCount(layer, TRUE), expected.features) << expected.name;
    OGRSpatialReferenceH crs = OGR_L_GetSpatialRef(layer);
    ASSERT_NE(crs, nullptr);
    EXPECT_STREQ(OSRGetAuthorityName(crs, nullptr), "EPSG");
    EXPECT_STREQ(OSRGetAuthorityCode(crs, nullptr), "4267");
  }
  // Each point at the position of its record line, to the layout's thousandth of a second.
  const std::vector<std::string> records = text_lines(testdata + "/DEMOSHT.PNT");
  OGRLayerH points = GDALDatasetGetLayerByName(sheet.handle, "points");
  OGR_L_ResetReading(points);
  // Records and features advance in step, so this also checks that the points layer keeps the
  // order of the file, with one feature for each line.
  for (const std::string& line : records) {
    OGRFeatureH feature = OGR_L_GetNextFeature(points);
    ASSERT_NE(feature, nullptr);
    // The position starts after the identifier, so the identifier is cut off before the line is
    // parsed.
    const records::OutlinePosition expected = records::read_outline_position(line.substr(records::identifier_length));
    OGRGeometryH point = OGR_F_GetGeometryRef(feature);
    EXPECT_STREQ(OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "identifier")), line.substr(0, 5).c_str());
    EXPECT_NEAR(OGR_G_GetY(point, 0), expected.latitude, 1e-12);
    EXPECT_NEAR(OGR_G_GetX(point, 0), -expected.longitude, 1e-12);  // west negative
    // The feature from OGR_L_GetNextFeature belongs to the caller, while its geometry belongs to
    // the feature, so it is destroyed only after the last look at the point.
    OGR_F_Destroy(feature);
  }
  // The pond's area as the printer log shows it ("AREA =       1.45").
  OGRLayerH areas = GDALDatasetGetLayerByName(sheet.handle, "areas");
  OGR_L_ResetReading(areas);
  OGRFeatureH pond = OGR_L_GetNextFeature(areas);
  ASSERT_NE(pond, nullptr);
  // The printed figure must come back as 1.45 itself, whereas the geodesic area is a separate
  // calculation and need only agree to 0.01.
  EXPECT_DOUBLE_EQ(OGR_F_GetFieldAsDouble(pond, OGR_F_GetFieldIndex(pond, "printed_area")), 1.45);
  EXPECT_NEAR(OGR_F_GetFieldAsDouble(pond, OGR_F_GetFieldIndex(pond, "geodesic_area")), 1.45, 0.01);
  OGR_F_Destroy(pond);
}

// The demo stream was digitized from one end to the other with its label point in the middle (its
// centre, the first point captured, at the fourth outline point): the line is the outline file's
// points alone, and the centre is the stream's feature in the points layer.
TEST_F(PluginDriver, gives_the_demo_stream_as_its_outline_and_its_centre_as_a_point) {
  const std::vector<std::string> outline_file = text_lines(testdata + "/DEMOSHT.SAF");
  // Only a line that is exactly the identifier matches, which is the heading of the outline; the
  // lines after it carry an identifier and a position.
  const auto start = std::find(outline_file.begin(), outline_file.end(), "30002");
  ASSERT_NE(start, outline_file.end());
  std::vector<records::OutlinePosition> outline;
  for (auto line = start + 1; line != outline_file.end() && *line != "EOD"; ++line)
    outline.push_back(records::read_outline_position(line->substr(records::identifier_length)));
  // Asserted, not merely expected, because outline[3] is read below and the vertex loop indexes
  // this vector.
  ASSERT_EQ(outline.size(), 8u);

  Dataset sheet(testdata + "/DEMOSHT.PNT");
  ASSERT_NE(sheet.handle, nullptr);
  OGRLayerH lines = GDALDatasetGetLayerByName(sheet.handle, "lines");
  OGR_L_ResetReading(lines);
  OGRFeatureH stream = OGR_L_GetNextFeature(lines);
  ASSERT_NE(stream, nullptr);
  EXPECT_STREQ(OGR_F_GetFieldAsString(stream, OGR_F_GetFieldIndex(stream, "identifier")), "30002");
  OGRGeometryH line = OGR_F_GetGeometryRef(stream);
  // The counts must agree before the loop, which uses one index for both the line and the outline.
  ASSERT_EQ(OGR_G_GetPointCount(line), static_cast<int>(outline.size()));
  for (int i = 0; i < OGR_G_GetPointCount(line); ++i) {
    SCOPED_TRACE("vertex " + std::to_string(i));
    EXPECT_NEAR(OGR_G_GetY(line, i), outline[static_cast<std::size_t>(i)].latitude, 1e-12);
    EXPECT_NEAR(OGR_G_GetX(line, i), -outline[static_cast<std::size_t>(i)].longitude, 1e-12);
  }
  OGR_F_Destroy(stream);

  OGRLayerH points = GDALDatasetGetLayerByName(sheet.handle, "points");
  // The filter leaves only features with this identifier, so the first one read is the centre
  // wherever it stands in the layer.
  OGR_L_SetAttributeFilter(points, "identifier = '30002'");
  OGRFeatureH centre = OGR_L_GetNextFeature(points);
  ASSERT_NE(centre, nullptr);
  EXPECT_STREQ(OGR_F_GetFieldAsString(centre, OGR_F_GetFieldIndex(centre, "code")), "A");
  OGRGeometryH point = OGR_F_GetGeometryRef(centre);
  EXPECT_NEAR(OGR_G_GetY(point, 0), outline[3].latitude, 1e-12);
  EXPECT_NEAR(OGR_G_GetX(point, 0), -outline[3].longitude, 1e-12);
  OGR_F_Destroy(centre);
}

TEST_F(PluginDriver, a_damaged_file_opens_with_a_warning_naming_file_and_line) {
  TempDir dir;
  write_file(dir.file("BAD.PNT"), closed_text("3000138 34 47.825N077 18 11.121W\n30002\x01\x02garbage\n"));
  CPLErrorReset();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  Dataset sheet(dir.file("BAD.PNT"));
  ASSERT_NE(sheet.handle, nullptr);
  EXPECT_STREQ(CPLGetLastErrorMsg(), "BAD.SAF: no such outline file; the sheet has no lines or areas");
  // A damaged line is told when reading meets it, once however often it is read.
  EXPECT_EQ(OGR_L_GetFeatureCount(GDALDatasetGetLayerByName(sheet.handle, "points"), TRUE), 1);
  EXPECT_STREQ(CPLGetLastErrorMsg(), "BAD.PNT, line 2: column 6 of the field holds '\x1', not a digit; left out");
  CPLErrorReset();
  OGRLayerH points = GDALDatasetGetLayerByName(sheet.handle, "points");
  OGR_L_ResetReading(points);
  while (OGRFeatureH feature = OGR_L_GetNextFeature(points)) OGR_F_Destroy(feature);
  CPLPopErrorHandler();
  EXPECT_EQ(CPLGetLastErrorType(), CE_None);
}

// The one table of line and byte endings, read through GDAL as GIS tools read a sheet.
TEST_F(PluginDriver, reads_every_line_and_byte_ending_as_the_programs_do) {
  for (const testing::RecordFileCase& c : testing::record_file_cases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir.file("S.PNT"), c.point_file);
    write_file(dir.file("S.SAF"), c.outline_file);
    CPLPushErrorHandler(CPLQuietErrorHandler);
    Dataset sheet(dir.file("S.PNT"));
    ASSERT_NE(sheet.handle, nullptr);
    const auto identifiers = [&](const char* layer_name) {
      std::vector<std::string> found;
      OGRLayerH layer = GDALDatasetGetLayerByName(sheet.handle, layer_name);
      OGR_L_ResetReading(layer);
      while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        found.push_back(OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "identifier")));
        OGR_F_Destroy(feature);
      }
      return found;
    };
    EXPECT_EQ(identifiers("points"), c.points);
    std::vector<std::string> outlines = identifiers("areas");
    for (const std::string& line : identifiers("lines")) outlines.push_back(line);
    CPLPopErrorHandler();
    EXPECT_EQ(outlines, c.outlines);
  }
}

// A sheet digitize appends to while a GIS has it open: counts, extents and features follow the
// files, appended to in place or replaced by a rename, with no reopening.
TEST_F(PluginDriver, follows_a_sheet_that_grows_while_it_is_open) {
  TempDir dir;
  const std::string spring = records::format_record_line("30003", 38.53, 77.28) + "\n";
  const std::string well = records::format_record_line("30004", 38.55, 77.30) + "\n";
  write_file(dir.file("GROW.PNT"), closed_text(spring));
  write_file(dir.file("GROW.SAF"), closed_text(""));
  Dataset sheet(dir.file("GROW.PNT"));
  ASSERT_NE(sheet.handle, nullptr);
  OGRLayerH points = GDALDatasetGetLayerByName(sheet.handle, "points");
  EXPECT_EQ(OGR_L_GetFeatureCount(points, TRUE), 1);
  OGREnvelope before;
  ASSERT_EQ(OGR_L_GetExtent(points, &before, TRUE), OGRERR_NONE);
  write_file(dir.file("GROW.PNT"), closed_text(spring + well));  // the same 128-byte block
  EXPECT_EQ(OGR_L_GetFeatureCount(points, TRUE), 2);
  OGREnvelope after;
  ASSERT_EQ(OGR_L_GetExtent(points, &after, TRUE), OGRERR_NONE);
  EXPECT_NEAR(after.MaxY, 38.55, 1.0 / 3600000);  // to the layout's thousandth of a second
  OGRFeatureH second = OGR_L_GetFeature(points, 2);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(OGR_F_GetFieldAsString(second, 0), "30004");
  OGR_F_Destroy(second);
  // Replaced whole (a new file renamed over it).
  write_file(dir.file("NEW.PNT"), closed_text(well));
  std::filesystem::rename(dir.file("NEW.PNT"), dir.file("GROW.PNT"));
  EXPECT_EQ(OGR_L_GetFeatureCount(points, TRUE), 1);
  OGR_L_ResetReading(points);
  OGRFeatureH first = OGR_L_GetNextFeature(points);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(OGR_F_GetFieldAsString(first, 0), "30004");
  OGR_F_Destroy(first);
}

// A change another layer of the sheet finds while this one is being read: the files it was reading
// are let go of, and its reading goes on in the new ones, from their start. (The sheet is larger
// than what a reader holds of its file at once, so that reading on reads the file again.)
TEST_F(PluginDriver, a_layer_being_read_follows_a_change_another_layer_found) {
  TempDir dir;
  std::string records;
  std::vector<std::string> identifiers{"40001"};
  for (int n = 1; n <= 6000; ++n) {
    identifiers.push_back(std::to_string(30000 + n));
    records += records::format_record_line(identifiers.back(), 38.5 + 0.00001 * n, 77.3) + "\n";
  }
  write_file(dir.file("GROW.PNT"), closed_text(records));
  write_file(dir.file("GROW.SAF"), closed_text(""));
  Dataset sheet(dir.file("GROW.PNT"));
  ASSERT_NE(sheet.handle, nullptr);
  OGRLayerH points = GDALDatasetGetLayerByName(sheet.handle, "points");
  OGR_L_ResetReading(points);
  OGRFeatureH first = OGR_L_GetNextFeature(points);
  ASSERT_NE(first, nullptr);
  OGR_F_Destroy(first);
  // Replaced whole by a rename, as digitize's recovery does, and found by the lines layer.
  write_file(dir.file("NEW.PNT"), closed_text(records::format_record_line("40001", 38.6, 77.3) + "\n" + records));
  std::filesystem::rename(dir.file("NEW.PNT"), dir.file("GROW.PNT"));
  EXPECT_EQ(OGR_L_GetFeatureCount(GDALDatasetGetLayerByName(sheet.handle, "lines"), TRUE), 0);
  std::vector<std::string> read;
  while (OGRFeatureH feature = OGR_L_GetNextFeature(points)) {
    read.push_back(OGR_F_GetFieldAsString(feature, 0));
    OGR_F_Destroy(feature);
  }
  EXPECT_EQ(read, identifiers);
}

// A sheet a crash zero-filled reads as the programs read it, empty, and says so.
TEST_F(PluginDriver, opens_a_zero_filled_sheet_as_empty_with_a_warning) {
  TempDir dir;
  write_file(dir.file("ZERO.PNT"), std::string(4096, '\0'));
  write_file(dir.file("ZERO.SAF"), closed_text(""));
  CPLErrorReset();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  Dataset sheet(dir.file("ZERO.PNT"));
  CPLPopErrorHandler();
  ASSERT_NE(sheet.handle, nullptr);
  EXPECT_EQ(OGR_L_GetFeatureCount(GDALDatasetGetLayerByName(sheet.handle, "points"), TRUE), 0);
  EXPECT_EQ(CPLGetLastErrorType(), CE_Warning);
  EXPECT_STREQ(CPLGetLastErrorMsg(), "ZERO.PNT: nothing but NUL bytes (a file a crash zero-filled); read as empty");
}

TEST_F(PluginDriver, writes_plotmap_input_and_refuses_a_feature_the_layout_cannot_hold_leaving_nothing) {
  TempDir dir;
  GDALDriverH driver = GDALGetDriverByName(driver_name);
  for (bool with_bad_feature : {false, true}) {
    SCOPED_TRACE(with_bad_feature ? "with a feature east of Greenwich" : "all features fit");
    const std::string path = dir.file(with_bad_feature ? "BAD.PTS" : "GOOD.PTS");
    GDALDatasetH out = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(out, nullptr);
    OGRLayerH layer = GDALDatasetCreateLayer(out, "wells", nullptr, wkbPoint, nullptr);
    ASSERT_NE(layer, nullptr);
    for (const char* name : {"identifier", "code"}) {
      OGRFieldDefnH field = OGR_Fld_Create(name, OFTString);
      OGR_L_CreateField(layer, field, TRUE);
      OGR_Fld_Destroy(field);
    }
    const struct {
      const char* identifier;
      const char* code;
      double x, y;
    } wells[] = {{"10001", "W", -77.3220, 38.6054}, {"10002", "T", -77.36, 38.528}, {"10003", "", 2.35, 48.85}};
    CPLPushErrorHandler(CPLQuietErrorHandler);
    for (const auto& well : wells) {
      if (!with_bad_feature && well.x > 0) continue;
      OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
      OGR_F_SetFieldString(feature, 0, well.identifier);
      OGR_F_SetFieldString(feature, 1, well.code);
      OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
      OGR_G_SetPoint_2D(point, 0, well.x, well.y);
      OGR_F_SetGeometryDirectly(feature, point);
      EXPECT_EQ(OGR_L_CreateFeature(layer, feature), well.x > 0 ? OGRERR_FAILURE : OGRERR_NONE);
      if (well.x > 0) {
        EXPECT_NE(std::string(CPLGetLastErrorMsg()).find("a feature of layer wells (identifier 10003)"),
                  std::string::npos) << CPLGetLastErrorMsg();
      }
      OGR_F_Destroy(feature);
    }
    CPLPopErrorHandler();
    GDALClose(out);
  }
  EXPECT_EQ(read_file(dir.file("GOOD.PTS")),
            closed_text("10001 38 36 19.440  077 19 19.200  W\n10002 38 31 40.800  077 21 36.000  T\n"));
  EXPECT_EQ(read_file(dir.file("GOOD.SAF")), closed_text(""));
  EXPECT_FALSE(std::filesystem::exists(dir.file("BAD.PTS")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("BAD.SAF")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

}  // namespace
}  // namespace mapsheet::gis
