#pragma once
// The screen tablet's web server: the page, the scan's tiles and the small API the page itself uses,
// on the loopback interface only, every request carrying the run's random token (403 without). It
// serves the page's own files (read once at start) and the scan, and opens no path a request names.
//
//   GET  /?token=T                      the page
//   GET  /page/NAME?token=T             the page's scripts and styles
//   GET  /tiles/Z/X/Y.png?token=T       a 256-pixel tile of the scan (404 outside it)
//   GET  /api/scan?token=T              the scan: size, resolution, zoom levels
//   POST /api/report?token=T            {"key": "1", "x": 1234.5, "y": 678.0}: sends one report
//   GET  /api/reports?token=T           the reports sent so far and what digitize asks next
//   GET  /api/overlay?token=T&interval=S  the graticule and the registration check, after the corners
//   POST /api/georeference?token=T      writes the georeferenced scan beside the corner file

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "screen/dialogue_follower.h"
#include "screen/scan_image.h"
#include "screen/scan_registration.h"
#include "screen/tablet_counts.h"

namespace httplib {
class Server;
}

namespace mapsheet::screen {

// The page's files by name: index.html, sheet_tablet.js, sheet_tablet.css, leaflet.js, leaflet.css.
using PageFiles = std::map<std::string, std::string>;

// Reads the page's files from `folder`; a message naming the missing file on failure.
std::optional<PageFiles> load_page(const std::string& folder, std::string& error);

// A random token of 128 bits in hexadecimal, from the system's random source.
std::string new_token();

// Where digitize's tablet port stands: reports go only while it is open.
enum class PortState { waiting, open, closed };

// One report sent: the key, the scan position, the counts, and what it was to digitize.
struct SentReport {
  char key = '0';
  double x = 0;
  double y = 0;
  TabletCounts counts;
  ReportMeaning meaning;
};

// A screen tablet's run: what it serves, and the reports it has sent. The fields under `lock` are
// shared between the server's threads and the program's main thread.
struct TabletSession {
  ScanImage scan;
  std::string token;
  PageFiles page;
  int port_master = -1;  // the pseudo-terminal's master side, where reports are written
  // The host path of the run's corner file (base name + ".DEF") once it is known, else nothing.
  std::function<std::optional<std::string>()> corner_file;

  std::mutex lock;
  PortState port = PortState::waiting;
  DialogueState dialogue;
  std::vector<SentReport> reports;
};

// A response: status, content type and body.
struct Response {
  int status = 200;
  std::string type = "application/json";
  std::string body;
};

// POST /api/report: checks the body, writes the report to the port and follows the dialogue.
// 400 for a body that is not {"key": K, "x": X, "y": Y} with a cursor key, 422 for a position whose
// counts do not fit five digits, 409 while the port is not open, 500 when the write fails.
Response send_report(TabletSession& session, const std::string& body);
// GET /api/reports.
Response list_reports(TabletSession& session);
// GET /api/overlay: 409 until the four corners are sent and the corner file is known and readable.
Response registration_overlay(TabletSession& session, const std::string& interval_text);
// POST /api/georeference: the scan as a GeoTIFF beside the corner file (BASE.tif); 409 as the overlay.
Response georeference_scan(TabletSession& session);

// Sets up `server`'s routes and the token check for `session`.
void route_requests(httplib::Server& server, TabletSession& session);

// Listens on 127.0.0.1 at `port` (0: any free port); the port taken, or nothing after a message.
std::optional<int> listen_on_loopback(httplib::Server& server, int port);

}  // namespace mapsheet::screen
