// sheet_tablet end to end: the real program on the synthetic scan, driven through its HTTP API on
// loopback, with the real digitize on its terminal, against tablet_sim sending the same counts.

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <httplib.h>
#include <ogr_spatialref.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "screen/scan_registration.h"
#include "screen/tablet_counts.h"
#include "testing/pty_driver.h"
#include "testing/temp_dir.h"

namespace mapsheet::screen {
namespace {

namespace fs = std::filesystem;
using testing::ConsoleKind;
using testing::ConsoleSession;
using testing::ProgramLaunch;
using testing::TempDir;

const fs::path testdata = fs::path(__FILE__).parent_path() / "testdata";
constexpr int hang_guard_ms = 60'000;

// The synthetic sheet's corners on the scan and as typed at digitize's prompts.
struct SheetCorner {
  std::string name;
  double x, y;
  std::string typed;
};
std::vector<SheetCorner> sheet_corners() {
  std::ifstream file(testdata / "sheet.corners");
  std::vector<SheetCorner> corners;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    SheetCorner corner;
    fields >> corner.name >> corner.x >> corner.y >> corner.typed;
    corners.push_back(corner);
  }
  return corners;
}

std::string digitize_answers(const std::string& base) {
  std::string answers = base + "\nY\n";
  for (const SheetCorner& corner : sheet_corners()) answers += corner.typed + "\n";
  return answers;
}

// Makes the synthetic scan in `folder` (with or without its resolution); its path.
std::string make_scan(const std::string& folder, bool with_resolution = true) {
  const std::string scan = folder + "/sheet.tif";
  const std::string command = "bash " + (testdata / "make_sheet_scan.sh").string() + " " + scan +
                              (with_resolution ? "" : " --no-resolution");
  EXPECT_EQ(std::system(command.c_str()), 0);
  return scan;
}

std::unique_ptr<ConsoleSession> start(std::vector<std::string> argv, const std::string& directory,
                                      std::vector<std::string> environment = {}) {
  return std::make_unique<ConsoleSession>(ProgramLaunch{std::move(argv), std::move(environment), directory},
                                          ConsoleKind::pipes);
}

// A running sheet_tablet: its terminal and its address.
struct ScreenTablet {
  std::unique_ptr<ConsoleSession> process;
  std::string terminal;
  int port = 0;
  std::string token;

  void start_on(const std::vector<std::string>& arguments, const std::string& directory) {
    std::vector<std::string> argv{SHEET_TABLET_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    process = start(argv, directory);
    ASSERT_TRUE(process->wait_for("token=", hang_guard_ms)) << process->output();
    ASSERT_TRUE(process->wait_for("\n", hang_guard_ms)) << process->output();
    std::istringstream lines(process->output());
    std::string address;
    std::getline(lines, terminal);
    std::getline(lines, address);
    ASSERT_TRUE(terminal.starts_with("/dev/")) << process->output();
    const std::string prefix = "http://127.0.0.1:";
    ASSERT_TRUE(address.starts_with(prefix)) << address;
    port = std::stoi(address.substr(prefix.size()));
    token = address.substr(address.find("token=") + 6);
  }
  httplib::Client client() const { return httplib::Client("127.0.0.1", port); }
  std::string with_token(const std::string& path) const {
    return path + (path.find('?') == std::string::npos ? "?" : "&") + "token=" + token;
  }
  httplib::Result report(char key, double x, double y) {
    std::ostringstream body;
    body.precision(17);
    body << R"({"key": ")" << key << R"(", "x": )" << x << R"(, "y": )" << y << "}";
    return client().Post(with_token("/api/report"), body.str(), "application/json");
  }
  ~ScreenTablet() {
    if (process) process->send_signal(SIGTERM);
  }
};

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Waits until digitize has set up the port (the reports list says so).
bool wait_for_port(ScreenTablet& tablet) {
  for (int i = 0; i < hang_guard_ms / 50; ++i) {
    const httplib::Result listed = tablet.client().Get(tablet.with_token("/api/reports"));
    if (listed && listed->body.find(R"("port":"open")") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(sheet_tablet_scan, without_a_resolution_is_refused_unless_dpi_gives_it) {
  TempDir dir;
  const std::string scan = make_scan(dir.path(), false);
  const auto refused = start({SHEET_TABLET_PROGRAM, scan}, dir.path());
  EXPECT_EQ(refused->wait_exit(hang_guard_ms), 1);
  EXPECT_NE(refused->output().find("does not say its resolution: give it with --dpi N"), std::string::npos)
      << refused->output();

  ScreenTablet tablet;
  tablet.start_on({"--dpi", "50", scan}, dir.path());
  const httplib::Result answer = tablet.client().Get(tablet.with_token("/api/scan"));
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->body.find(R"("width":995,"height":1258,"dpi_x":50.0)"), std::string::npos) << answer->body;
}

TEST(sheet_tablet_scan, a_file_that_is_no_image_is_named) {
  TempDir dir;
  std::ofstream(dir.file("notes.png")) << "not a picture\n";
  const auto refused = start({SHEET_TABLET_PROGRAM, "--dpi", "300", dir.file("notes.png")}, dir.path());
  EXPECT_EQ(refused->wait_exit(hang_guard_ms), 1);
  EXPECT_NE(refused->output().find("cannot read " + dir.file("notes.png") + " as an image"), std::string::npos)
      << refused->output();
}

TEST(sheet_tablet_server, answers_nothing_without_the_token_and_serves_no_other_file) {
  TempDir dir;
  ScreenTablet tablet;
  tablet.start_on({make_scan(dir.path())}, dir.path());
  httplib::Client client = tablet.client();
  const char* paths[] = {"/", "/page/sheet_tablet.js", "/tiles/0/0/0.png", "/api/scan", "/api/reports", "/api/overlay"};
  for (const char* path : paths) {
    EXPECT_EQ(client.Get(path)->status, 403) << path;
    EXPECT_EQ(client.Get(std::string(path) + (std::string(path).find('?') == std::string::npos ? "?" : "&") + "token=" + (tablet.token[0] == '0' ? "1" : "0") + tablet.token.substr(1))->status, 403) << path;
    EXPECT_NE(client.Get(tablet.with_token(path))->status, 403) << path;
  }
  EXPECT_EQ(client.Post("/api/report", R"({"key":"1","x":1,"y":1})", "application/json")->status, 403);
  // The page comes with the run's token in it; no request names a file of its own choosing.
  EXPECT_NE(client.Get(tablet.with_token("/"))->body.find(tablet.token), std::string::npos);
  for (const char* path : {"/page/../../../etc/passwd", "/page/index.html", "/page/%2e%2e/sheet.tif", "/sheet.tif",
                           "/tiles/0/0/0.png/../../sheet.tif"})
    EXPECT_EQ(client.Get(tablet.with_token(path))->status, 404) << path;
}

TEST(sheet_tablet_server, tiles_outside_the_scan_are_not_found) {
  TempDir dir;
  ScreenTablet tablet;
  tablet.start_on({make_scan(dir.path())}, dir.path());
  httplib::Client client = tablet.client();
  // 995 x 1258 pixels: four columns and five rows of 256 at zoom 0, one tile at zoom -3.
  const struct {
    const char* tile;
    int status;
  } cases[] = {{"0/0/0", 200}, {"0/3/4", 200}, {"0/4/0", 404}, {"0/0/5", 404}, {"-3/0/0", 200},
               {"-3/1/0", 404}, {"-4/0/0", 404}, {"1/0/0", 404}, {"-1/1/2", 200}, {"0/999999999/0", 404}};
  for (const auto& c : cases) {
    const httplib::Result answer = client.Get(tablet.with_token("/tiles/" + std::string(c.tile) + ".png"));
    ASSERT_TRUE(answer) << c.tile;
    EXPECT_EQ(answer->status, c.status) << c.tile;
    if (c.status == 200) {
      EXPECT_EQ(answer->body.substr(1, 3), "PNG") << c.tile;
    }
  }
  // Tiles cut side by side (the page asks for a view's tiles at once) are those cut one by one.
  std::vector<std::string> alone, together(20);
  for (int i = 0; i < 20; ++i) alone.push_back(client.Get(tablet.with_token("/tiles/0/" + std::to_string(i % 4) + "/" + std::to_string(i / 4) + ".png"))->body);
  std::vector<std::thread> fetchers;
  for (int i = 0; i < 20; ++i)
    fetchers.emplace_back([&, i] {
      httplib::Client own = tablet.client();
      together[i] = own.Get(tablet.with_token("/tiles/0/" + std::to_string(i % 4) + "/" + std::to_string(i / 4) + ".png"))->body;
    });
  for (std::thread& fetcher : fetchers) fetcher.join();
  EXPECT_EQ(alone, together);
  // An edge tile is whole, transparent beyond the scan: the corner tile at zoom 0 covers 227 x 234 pixels.
  const std::string edge = client.Get(tablet.with_token("/tiles/0/3/4.png"))->body;
  const std::string name = "/vsimem/edge_tile.png";
  VSIFCloseL(VSIFileFromMemBuffer(name.c_str(), reinterpret_cast<GByte*>(const_cast<char*>(edge.data())), edge.size(), FALSE));
  GDALAllRegister();
  GDALDatasetUniquePtr png(GDALDataset::Open(name.c_str(), GDAL_OF_RASTER));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->GetRasterXSize(), 256);
  unsigned char alpha[2] = {0, 0};
  ASSERT_EQ(png->GetRasterBand(4)->RasterIO(GF_Read, 200, 200, 1, 1, &alpha[0], 1, 1, GDT_Byte, 0, 0), CE_None);
  ASSERT_EQ(png->GetRasterBand(4)->RasterIO(GF_Read, 240, 240, 1, 1, &alpha[1], 1, 1, GDT_Byte, 0, 0), CE_None);
  EXPECT_EQ(alpha[0], 255);
  EXPECT_EQ(alpha[1], 0);
  png.reset();
  VSIUnlink(name.c_str());
}

// The features of the end-to-end runs, in scan pixels: a spring (one point), a stream (a line of
// four outline points) and a pond (an area), then the stop identifier.
struct Press {
  char key;
  double x, y;
};
std::vector<Press> feature_presses() {
  return {
      {'1', 10, 10}, {'0', 10, 10}, {'0', 10, 10}, {'0', 10, 10}, {'1', 10, 10},  // identifier 10001
      {'1', 718.5, 288.65},                                                        // the spring
      {'2', 10, 10}, {'0', 10, 10}, {'0', 10, 10}, {'0', 10, 10}, {'2', 10, 10},  // identifier 20002
      {'0', 409.0, 878.5}, {'0', 146.03, 968.03}, {'0', 277.97, 855.01}, {'0', 541.05, 742.78}, {'1', 672.55, 686.66},
      {'3', 10, 10}, {'0', 10, 10}, {'0', 10, 10}, {'0', 10, 10}, {'3', 10, 10},  // identifier 30003
      {'0', 317.5, 480.1}, {'0', 376.42, 491.45}, {'A', 350.44, 451.88}, {'0', 324.25, 445.63}, {'2', 290.1, 470.3},
      {'9', 10, 10}, {'9', 10, 10}, {'9', 10, 10}, {'9', 10, 10}, {'9', 10, 10},  // stop
  };
}

// digitize run in `directory` with its tablet on `terminal`; its screen once it ended.
std::unique_ptr<ConsoleSession> start_digitize(const std::string& terminal, const std::string& directory) {
  auto digitize = start({DIGITIZE_PROGRAM}, directory,
                        {"MAPSHEET_COM2=" + terminal, "MAPSHEET_LPT1=" + directory + "/printer.log", "MAPSHEET_SOUND=none"});
  digitize->send(digitize_answers("SHEET"));
  digitize->close_input();
  return digitize;
}

TEST(sheet_tablet_api, reports_make_the_record_files_tablet_sim_makes_with_the_same_counts) {
  TempDir screen_dir, sim_dir;
  ScreenTablet tablet;
  tablet.start_on({"--sheet", "SHEET", make_scan(screen_dir.path())}, screen_dir.path());
  // Before digitize opens the port nothing is sent.
  EXPECT_EQ(tablet.report('1', 100, 100)->status, 409);

  auto digitize = start_digitize(tablet.terminal, screen_dir.path());
  ASSERT_TRUE(wait_for_port(tablet)) << digitize->output();
  const struct {
    const char* body;
    int status;
  } refused[] = {{"", 400}, {"[1, 2]", 400}, {R"({"key": "G", "x": 1, "y": 1})", 400}, {R"({"key": 1, "x": 1, "y": 1})", 400},
                 {R"({"key": "1", "x": "1", "y": 1})", 400}, {R"({"key": "1", "x": 1})", 400},
                 {R"({"key": "1", "x": -1, "y": 1})", 422}, {R"({"key": "1", "x": 1, "y": 1259})", 422},
                 {R"({"key": "1", "x": 5000, "y": 1})", 422}};
  for (const auto& c : refused)
    EXPECT_EQ(tablet.client().Post(tablet.with_token("/api/report"), c.body, "application/json")->status, c.status) << c.body;

  for (const SheetCorner& corner : sheet_corners()) {
    const httplib::Result sent = tablet.report('1', corner.x, corner.y);
    ASSERT_EQ(sent->status, 200) << sent->body;
  }
  const httplib::Result overlay = tablet.client().Get(tablet.with_token("/api/overlay"));
  ASSERT_EQ(overlay->status, 200) << overlay->body;
  EXPECT_NE(overlay->body.find(R"("interval":150.0)"), std::string::npos);
  // The page's button: the scan georeferenced beside the corner file.
  const httplib::Result georeferenced = tablet.client().Post(tablet.with_token("/api/georeference"), "", "application/json");
  ASSERT_EQ(georeferenced->status, 200) << georeferenced->body;
  EXPECT_NE(georeferenced->body.find(R"("path":"\/)"), std::string::npos) << georeferenced->body;  // in full
  EXPECT_NE(georeferenced->body.find(R"(SHEET.tif")"), std::string::npos) << georeferenced->body;
  GDALAllRegister();
  GDALDatasetUniquePtr written(GDALDataset::Open(screen_dir.file("SHEET.tif").c_str(), GDAL_OF_RASTER));
  ASSERT_TRUE(written);
  double transform[6];
  EXPECT_EQ(written->GetGeoTransform(transform), CE_None);
  const httplib::Result first = tablet.report('1', 10, 10);
  EXPECT_NE(first->body.find(R"("role":"identifier","index":1)"), std::string::npos) << first->body;
  const std::vector<Press> presses = feature_presses();
  for (std::size_t i = 1; i < presses.size(); ++i) {
    const Press& press = presses[i];
    ASSERT_EQ(tablet.report(press.key, press.x, press.y)->status, 200);
  }
  ASSERT_EQ(digitize->wait_exit(hang_guard_ms), 0) << digitize->output();
  EXPECT_EQ(tablet.process->wait_exit(hang_guard_ms), 0);

  // The digitize screen shows the registration check lines the overlay gave.
  const std::string screen = digitize->screen();
  const std::size_t check = overlay->body.find(R"("check":[")");
  ASSERT_NE(check, std::string::npos);
  const std::string first_check = overlay->body.substr(check + 10, overlay->body.find('"', check + 10) - check - 10);
  EXPECT_NE(screen.find(first_check), std::string::npos) << first_check << "\n" << screen;

  // The same counts from tablet_sim give the same files, byte for byte.
  std::string script;
  for (const SheetCorner& corner : sheet_corners()) {
    const TabletCounts counts = *counts_at({995, 1258, 50, 50}, corner.x, corner.y);
    script += report_text('1', counts);
  }
  for (const Press& press : feature_presses()) script += report_text(press.key, *counts_at({995, 1258, 50, 50}, press.x, press.y));
  for (char& c : script)
    if (c == '\r') c = '\n';
  // tablet_sim sends each script line as it stands: key, X, separator, Y.
  std::ofstream(sim_dir.file("tablet.txt")) << script;
  auto simulator = start({TABLET_SIM_PROGRAM, sim_dir.file("tablet.txt")}, sim_dir.path());
  ASSERT_TRUE(simulator->wait_for("\n", hang_guard_ms));
  auto reference = start_digitize(simulator->output().substr(0, simulator->output().find('\n')), sim_dir.path());
  ASSERT_EQ(reference->wait_exit(hang_guard_ms), 0) << reference->output();
  for (const char* name : {"SHEET.PNT", "SHEET.SAF", "SHEET.DEF", "printer.log"}) {
    const std::string ours = read_file(screen_dir.file(name));
    EXPECT_FALSE(ours.empty()) << name;
    EXPECT_EQ(ours, read_file(sim_dir.file(name))) << name;
  }
  // The screens differ only in the folders named in digitize's closing summary.
  const auto in_place = [](std::string text, const std::string& folder) {
    for (std::size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "FOLDER");
    return text;
  };
  EXPECT_EQ(in_place(screen, screen_dir.path()), in_place(reference->screen(), sim_dir.path()));
  EXPECT_NE(read_file(screen_dir.file("printer.log")).find("AREA ="), std::string::npos);

  // Where a GIS puts the spring of the point file on the GeoTIFF: at the pixel it was digitized at
  // (a thousandth of a second of arc in the record is 0.0025 pixel here).
  char identifier[6] = {};
  int lat_degrees = 0, lat_minutes = 0, lon_degrees = 0, lon_minutes = 0;
  double lat_seconds = 0, lon_seconds = 0;
  ASSERT_EQ(std::sscanf(read_file(screen_dir.file("SHEET.PNT")).c_str(), "%5c%2d %2d %lfN%3d %2d %lfW", identifier,
                        &lat_degrees, &lat_minutes, &lat_seconds, &lon_degrees, &lon_minutes, &lon_seconds), 7);
  double longitude = -(lon_degrees + lon_minutes / 60.0 + lon_seconds / 3600);
  double latitude = lat_degrees + lat_minutes / 60.0 + lat_seconds / 3600;
  OGRSpatialReference grid(*written->GetSpatialRef()), geographic;
  geographic.CopyGeogCSFrom(&grid);
  grid.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> to_grid(OGRCreateCoordinateTransformation(&geographic, &grid));
  ASSERT_TRUE(to_grid && to_grid->Transform(1, &longitude, &latitude));
  double inverse[6];
  ASSERT_TRUE(GDALInvGeoTransform(transform, inverse));
  EXPECT_NEAR(inverse[0] + longitude * inverse[1] + latitude * inverse[2], 718.5, 0.01);
  EXPECT_NEAR(inverse[3] + longitude * inverse[4] + latitude * inverse[5], 288.65, 0.01);
}

TEST(sheet_tablet_wrapper, starts_digitize_once_the_page_is_open_and_ends_with_it) {
  TempDir dir;
  const std::string scan = make_scan(dir.path());
  testing::write_file(dir.file("answers.txt"), digitize_answers("WRAPPED"));
  // Standard output is digitize's screen alone; the address goes to standard error.
  const std::string command = std::string("MAPSHEET_SOUND=none MAPSHEET_LPT1=printer.log ") + SHEET_TABLET_PROGRAM +
                              " " + scan + " -- " + DIGITIZE_PROGRAM + " < answers.txt > screen.txt 2> tablet.txt";
  auto wrapper = start({"/bin/bash", "-c", command}, dir.path());
  std::string address;
  for (int i = 0; i < hang_guard_ms / 50 && address.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string said = read_file(dir.file("tablet.txt"));
    const std::size_t at = said.find("http://127.0.0.1:"), end = said.find('\n', at);
    if (at != std::string::npos && end != std::string::npos) address = said.substr(at, end - at);
  }
  ASSERT_FALSE(address.empty()) << read_file(dir.file("tablet.txt"));
  ScreenTablet tablet;
  tablet.port = std::stoi(address.substr(17));
  tablet.token = address.substr(address.find("token=") + 6);
  EXPECT_FALSE(testing::file_exists(dir.file("WRAPPED.PNT")));  // digitize waits for the page
  ASSERT_EQ(tablet.client().Get(tablet.with_token("/"))->status, 200);
  ASSERT_TRUE(wait_for_port(tablet)) << read_file(dir.file("screen.txt"));
  for (const SheetCorner& corner : sheet_corners()) ASSERT_EQ(tablet.report('1', corner.x, corner.y)->status, 200);
  // The corner file is the one of the run the wrapper started.
  const httplib::Result overlay = tablet.client().Get(tablet.with_token("/api/overlay?interval=300"));
  ASSERT_EQ(overlay->status, 200) << overlay->body;
  EXPECT_NE(overlay->body.find("WRAPPED.DEF"), std::string::npos);
  EXPECT_EQ(tablet.client().Get(tablet.with_token("/api/overlay?interval=0"))->status, 400);
  for (const Press& press : feature_presses()) ASSERT_EQ(tablet.report(press.key, press.x, press.y)->status, 200);
  EXPECT_EQ(wrapper->wait_exit(hang_guard_ms), 0) << read_file(dir.file("tablet.txt"));
  const std::string screen = read_file(dir.file("screen.txt"));
  EXPECT_TRUE(screen.starts_with("ENTER FILENAME PORTION OF OUTPUT FILENAME: ")) << screen;
  EXPECT_NE(read_file(dir.file("WRAPPED.SAF")).find("EOD"), std::string::npos);
}

TEST(sheet_tablet_georeference, writes_the_scan_with_digitizes_fit_and_its_pixels_untouched) {
  TempDir dir;
  const std::string scan = make_scan(dir.path());
  std::string corners_file;
  std::string counts;
  std::array<TabletCounts, 4> corner_counts{};
  int i = 0;
  for (const SheetCorner& corner : sheet_corners()) {
    corner_counts[i] = *counts_at({995, 1258, 50, 50}, corner.x, corner.y);
    counts += (i ? "," : "") + std::to_string(corner_counts[i].x) + "," + std::to_string(corner_counts[i].y);
    ++i;
  }
  // The corner file as digitize writes it, from a run that stops at once.
  {
    std::ofstream stop(dir.file("stop.txt"));
    for (const TabletCounts& corner : corner_counts) stop << report_text('1', corner).substr(0, 12) << '\n';
    stop << "900000,00000\n900000,00000\n900000,00000\n900000,00000\n900000,00000\n";
    stop.close();
    auto simulator = start({TABLET_SIM_PROGRAM, dir.file("stop.txt")}, dir.path());
    ASSERT_TRUE(simulator->wait_for("\n", hang_guard_ms));
    auto run = start_digitize(simulator->output().substr(0, simulator->output().find('\n')), dir.path());
    ASSERT_EQ(run->wait_exit(hang_guard_ms), 0) << run->output();
  }
  const auto written = start({SHEET_TABLET_PROGRAM, "--georeference", dir.file("SHEET.DEF"), "--corners", counts, scan,
                              dir.file("sheet.tif")}, dir.path());
  ASSERT_EQ(written->wait_exit(hang_guard_ms), 0) << written->output();
  EXPECT_NE(written->output().find("+proj=tmerc +lat_0=0 +lon_0=-105 +k=0.9996"), std::string::npos) << written->output();

  GDALAllRegister();
  GDALDatasetUniquePtr tif(GDALDataset::Open(dir.file("sheet.tif").c_str(), GDAL_OF_RASTER));
  GDALDatasetUniquePtr png(GDALDataset::Open(scan.c_str(), GDAL_OF_RASTER));
  ASSERT_TRUE(tif && png);
  for (int band = 1; band <= 3; ++band)
    EXPECT_EQ(GDALChecksumImage(tif->GetRasterBand(band), 0, 0, 995, 1258),
              GDALChecksumImage(png->GetRasterBand(band), 0, 0, 995, 1258)) << band;
  double transform[6];
  ASSERT_EQ(tif->GetGeoTransform(transform), CE_None);
  const ScanRegistration registration =
      register_scan({995, 1258, 50, 50}, read_corner_file_at(dir.file("SHEET.DEF")), corner_counts);
  const std::array<double, 6> expected = grid_geotransform(registration);
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(transform[k], expected[k]) << k;
  const OGRSpatialReference* crs = tif->GetSpatialRef();
  ASSERT_NE(crs, nullptr);
  EXPECT_DOUBLE_EQ(crs->GetProjParm(SRS_PP_CENTRAL_MERIDIAN), -105);
  EXPECT_DOUBLE_EQ(crs->GetProjParm(SRS_PP_SCALE_FACTOR), 0.9996);
  EXPECT_NE(std::string(crs->GetAttrValue("DATUM")).find("1927"), std::string::npos) << crs->GetAttrValue("DATUM");

  // A corner file that is missing is named.
  const auto missing = start({SHEET_TABLET_PROGRAM, "--georeference", dir.file("NONE.DEF"), "--corners", counts, scan,
                              dir.file("none.tif")}, dir.path());
  EXPECT_EQ(missing->wait_exit(hang_guard_ms), 1);
  EXPECT_NE(missing->output().find("NONE.DEF: File not found"), std::string::npos) << missing->output();
}

}  // namespace
}  // namespace mapsheet::screen
