#include "screen/tablet_server.h"

#include <cpl_error.h>
#include <cpl_json.h>
#include <httplib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <variant>

#include "textio/failure.h"
#include "tools/simulated_terminal.h"

namespace mapsheet::screen {
namespace {

constexpr std::array<const char*, 5> page_file_names{"index.html", "sheet_tablet.js", "sheet_tablet.css", "leaflet.js",
                                                     "leaflet.css"};
constexpr const char* token_placeholder = "@TOKEN@";
constexpr const char* loopback = "127.0.0.1";
constexpr int token_bytes = 16;
// Reports go as fast as the port takes them, and a report is written whole once begun.
constexpr long unpaced = 0;
constexpr sig_atomic_t never_stopped = 0;

Response json(int status, const CPLJSONObject& object) { return {status, "application/json", object.Format(CPLJSONObject::PrettyFormat::Plain)}; }

Response error(int status, const std::string& message) {
  CPLJSONObject object;
  object.Add("error", message);
  return json(status, object);
}

// `number`: the report's place in the list, from 1, so a page can merge answers in any order.
CPLJSONObject report_object(const SentReport& report, std::size_t number) {
  CPLJSONObject object;
  object.Add("number", static_cast<GInt64>(number));
  object.Add("key", std::string(1, report.key));
  object.Add("x", report.x);
  object.Add("y", report.y);
  object.Add("count_x", static_cast<GInt64>(report.counts.x));
  object.Add("count_y", static_cast<GInt64>(report.counts.y));
  object.Add("role", role_name(report.meaning.role));
  object.Add("index", report.meaning.index);
  object.Add("identifier", report.meaning.identifier);
  return object;
}

std::optional<double> number_member(const CPLJSONObject& object, const char* name) {
  const CPLJSONObject member = object.GetObj(name);
  switch (member.GetType()) {
    case CPLJSONObject::Type::Integer: return member.ToInteger();
    case CPLJSONObject::Type::Long: return static_cast<double>(member.ToLong());
    case CPLJSONObject::Type::Double: return member.ToDouble();
    default: return std::nullopt;
  }
}

// Compares every character whatever the first difference, so the time taken tells nothing of how
// much of a guess was right.
bool same_token(const std::string& given, const std::string& token) {
  if (given.size() != token.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < token.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ token[i]);
  return difference == 0;
}

const char* port_name(PortState port) {
  switch (port) {
    case PortState::waiting: return "waiting";
    case PortState::open: return "open";
    case PortState::closed: return "closed";
  }
  return "";
}

// The registration of the run once the corners are in and the corner file can be read; else the
// response that says what is missing. Called with the session's lock held.
std::variant<ScanRegistration, Response> current_registration(TabletSession& session, std::string& corner_path) {
  if (session.dialogue.corners < digitize::corner_count)
    return error(409, "the four corners are not all digitized yet");
  const std::optional<std::string> path = session.corner_file ? session.corner_file() : std::nullopt;
  if (!path) return error(409, "the corner file of the run is not known: start sheet_tablet with --sheet BASE, or with -- digitize");
  corner_path = *path;
  std::array<TabletCounts, digitize::corner_count> counts{};
  for (int corner = 0; corner < digitize::corner_count; ++corner) counts[corner] = session.reports[corner].counts;
  try {
    return register_scan(session.scan.geometry, read_corner_file_at(*path), counts);
  } catch (const textio::UntrappedFailure& failure) {
    return error(409, "corner file " + *path + ": " + std::string(textio::failure_message(failure.code)));
  }
}

}  // namespace

std::optional<PageFiles> load_page(const std::string& folder, std::string& error_text) {
  PageFiles page;
  for (const char* name : page_file_names) {
    const std::string path = folder + "/" + name;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      error_text = "the page's file " + path + " is missing: build or install sheet_tablet again";
      return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    page[name] = text.str();
  }
  return page;
}

std::string new_token() {
  std::random_device source;  // getrandom(2) on Linux
  std::string token;
  char digits[3];
  for (int i = 0; i < token_bytes; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(source() & 0xff));
    token += digits;
  }
  return token;
}

Response send_report(TabletSession& session, const std::string& body) {
  CPLJSONDocument document;
  CPLPushErrorHandler(CPLQuietErrorHandler);
  const bool parsed = document.LoadMemory(body);
  CPLPopErrorHandler();
  const CPLJSONObject root = document.GetRoot();
  if (!parsed || root.GetType() != CPLJSONObject::Type::Object)
    return error(400, "the body must be a JSON object {\"key\": \"1\", \"x\": 1234.5, \"y\": 678.0}");
  const CPLJSONObject key = root.GetObj("key");
  const std::string key_text = key.GetType() == CPLJSONObject::Type::String ? key.ToString() : std::string();
  if (!is_cursor_key(key_text)) return error(400, "key must be one of the cursor's keys 0-9 and A-F");
  const std::optional<double> x = number_member(root, "x"), y = number_member(root, "y");
  if (!x || !y) return error(400, "x and y must be numbers: the position in scan pixels");
  const std::optional<TabletCounts> counts = counts_at(session.scan.geometry, *x, *y);
  if (!counts)
    return error(422, "the position lies where the tablet counts would be negative or need more than five digits: nothing sent");

  std::lock_guard<std::mutex> held(session.lock);
  if (session.port == PortState::waiting) return error(409, "digitize has not opened the tablet port yet: nothing sent");
  if (session.port == PortState::closed) return error(409, "digitize has closed the tablet port: nothing sent");
  if (!tools::write_to_port(session.port_master, report_text(key_text[0], *counts), unpaced, never_stopped))
    return error(500, std::string("cannot write to the tablet port: ") + std::strerror(errno));
  SentReport report{key_text[0], *x, *y, *counts, follow_report(session.dialogue, key_text[0])};
  session.reports.push_back(report);
  CPLJSONObject answer = report_object(report, session.reports.size());
  answer.Add("next", next_request(session.dialogue));
  return json(200, answer);
}

Response list_reports(TabletSession& session) {
  std::lock_guard<std::mutex> held(session.lock);
  CPLJSONObject answer;
  answer.Add("port", port_name(session.port));
  answer.Add("next", next_request(session.dialogue));
  CPLJSONArray reports;
  for (std::size_t i = 0; i < session.reports.size(); ++i) reports.Add(report_object(session.reports[i], i + 1));
  answer.Add("reports", reports);
  return json(200, answer);
}

Response registration_overlay(TabletSession& session, const std::string& interval_text) {
  std::lock_guard<std::mutex> held(session.lock);
  std::string corner_path;
  auto registration = current_registration(session, corner_path);
  if (Response* refused = std::get_if<Response>(&registration)) return *refused;
  const ScanRegistration& fit = std::get<ScanRegistration>(registration);
  double interval = default_graticule_interval(fit.corners);
  if (!interval_text.empty()) {
    char* end = nullptr;
    interval = std::strtod(interval_text.c_str(), &end);
    if (*end != '\0' || !(interval > 0)) return error(400, "interval must be a positive number of seconds of arc");
  }
  const std::vector<GraticuleLine> lines = graticule(fit, interval);
  if (lines.empty()) return error(400, "that interval gives too many graticule lines for the sheet");
  CPLJSONObject answer;
  answer.Add("corner_file", corner_path);
  answer.Add("interval", interval);
  CPLJSONArray drawn;
  for (const GraticuleLine& line : lines) {
    CPLJSONObject entry;
    entry.Add("kind", line.parallel ? "parallel" : "meridian");
    entry.Add("degrees", line.degrees);
    CPLJSONArray points;
    for (const ScanPoint& point : line.points) {
      CPLJSONArray pair;
      pair.Add(point.x);
      pair.Add(point.y);
      points.Add(pair);
    }
    entry.Add("points", points);
    drawn.Add(entry);
  }
  answer.Add("lines", drawn);
  CPLJSONArray check;
  for (const std::string& line : check_lines(fit)) check.Add(line);
  answer.Add("check", check);
  return json(200, answer);
}

Response georeference_scan(TabletSession& session) {
  std::lock_guard<std::mutex> held(session.lock);
  std::string corner_path;
  auto registration = current_registration(session, corner_path);
  if (Response* refused = std::get_if<Response>(&registration)) return *refused;
  const std::size_t point = corner_path.find_last_of('.');
  const std::string out = corner_path.substr(0, point) + ".tif";
  if (const std::optional<std::string> failed = write_georeferenced_scan(session.scan.path, std::get<ScanRegistration>(registration), out))
    return error(500, *failed);
  CPLJSONObject answer;
  answer.Add("path", out);
  answer.Add("crs", grid_proj_definition(std::get<ScanRegistration>(registration)));
  return json(200, answer);
}

void route_requests(httplib::Server& server, TabletSession& session) {
  server.set_pre_routing_handler([&session](const httplib::Request& request, httplib::Response& response) {
    if (same_token(request.get_param_value("token"), session.token)) return httplib::Server::HandlerResponse::Unhandled;
    response.status = 403;
    response.set_content("403: this page needs the address sheet_tablet printed, with its token\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  const auto answer = [](httplib::Response& response, const Response& made) {
    response.status = made.status;
    response.set_content(made.body, made.type);
    response.set_header("Cache-Control", "no-store");
  };
  server.Get("/", [&session, answer](const httplib::Request&, httplib::Response& response) {
    std::string page = session.page.at("index.html");
    for (std::size_t at; (at = page.find(token_placeholder)) != std::string::npos;)
      page.replace(at, std::string_view(token_placeholder).size(), session.token);
    answer(response, {200, "text/html; charset=utf-8", page});
  });
  server.Get(R"(/page/([a-z_]+\.(js|css)))", [&session, answer](const httplib::Request& request, httplib::Response& response) {
    const auto file = session.page.find(request.matches[1].str());
    if (file == session.page.end() || file->first == "index.html") return answer(response, error(404, "no such file"));
    const bool script = request.matches[2].str() == "js";
    answer(response, {200, script ? "text/javascript; charset=utf-8" : "text/css; charset=utf-8", file->second});
  });
  server.Get(R"(/tiles/(-?\d{1,3})/(\d{1,9})/(\d{1,9})\.png)", [&session, answer](const httplib::Request& request, httplib::Response& response) {
    const int zoom = std::stoi(request.matches[1].str());
    const long column = std::stol(request.matches[2].str()), row = std::stol(request.matches[3].str());
    const std::optional<std::string> tile = scan_tile_png(session.scan, zoom, column, row);
    if (!tile) return answer(response, error(404, "no such tile: outside the scan"));
    response.status = 200;
    response.set_content(*tile, "image/png");
  });
  server.Get("/api/scan", [&session, answer](const httplib::Request&, httplib::Response& response) {
    CPLJSONObject scan;
    const std::size_t slash = session.scan.path.find_last_of('/');
    scan.Add("name", slash == std::string::npos ? session.scan.path : session.scan.path.substr(slash + 1));
    scan.Add("width", static_cast<GInt64>(session.scan.geometry.width));
    scan.Add("height", static_cast<GInt64>(session.scan.geometry.height));
    scan.Add("dpi_x", session.scan.geometry.dpi_x);
    scan.Add("dpi_y", session.scan.geometry.dpi_y);
    scan.Add("tile_size", tile_size);
    scan.Add("lowest_zoom", session.scan.lowest_zoom);
    scan.Add("native_zoom", native_zoom);
    answer(response, json(200, scan));
  });
  server.Post("/api/report", [&session, answer](const httplib::Request& request, httplib::Response& response) {
    answer(response, send_report(session, request.body));
  });
  server.Get("/api/reports", [&session, answer](const httplib::Request&, httplib::Response& response) {
    answer(response, list_reports(session));
  });
  server.Get("/api/overlay", [&session, answer](const httplib::Request& request, httplib::Response& response) {
    answer(response, registration_overlay(session, request.get_param_value("interval")));
  });
  server.Post("/api/georeference", [&session, answer](const httplib::Request&, httplib::Response& response) {
    answer(response, georeference_scan(session));
  });
}

std::optional<int> listen_on_loopback(httplib::Server& server, int port) {
  if (port == 0) {
    const int taken = server.bind_to_any_port(loopback);
    if (taken > 0) return taken;
  } else if (server.bind_to_port(loopback, port)) {
    return port;
  }
  std::fprintf(stderr, "sheet_tablet: cannot listen on %s port %d: %s\n", loopback, port, std::strerror(errno));
  return std::nullopt;
}

}  // namespace mapsheet::screen
