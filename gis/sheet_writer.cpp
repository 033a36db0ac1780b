#include "gis/sheet_writer.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "records/outline_file.h"
#include "records/point_record.h"
#include "records/record_line.h"
#include "textio/failure.h"
#include "textio/system_calls.h"
#include "textio/text_file_writer.h"

namespace mapsheet::gis {
namespace {

// The layout truncates to the thousandth of a second. A position read back from a record file
// stands a rounding error away from its thousandth, and after a trip through another format a few
// more; a millionth of a second (30 micrometres) added first gives it back its own digits.
constexpr double layout_tolerance_degrees = 1e-6 / 3600;
constexpr double largest_latitude = 90;
constexpr double largest_longitude = 180;

Position nudged(const Position& p) {
  return {p.latitude + layout_tolerance_degrees, p.longitude + layout_tolerance_degrees};
}

void write_lines(textio::TextFileWriter& file, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    textio::write_text(file, line);
    textio::end_text_line(file);
  }
}

// The outline lines of the vertices, as the outline file holds them.
std::vector<std::string> vertex_lines(const std::vector<Position>& vertices) {
  std::vector<std::string> lines;
  for (const Position& v : vertices) {
    const Position vertex = nudged(v);
    lines.push_back(records::format_record_line(records::blank_identifier, vertex.latitude, vertex.longitude));
  }
  return lines;
}

// A name beside `path` that no other writer uses at the same time.
std::string temporary_name(const std::string& path) { return path + ".partial-" + std::to_string(getpid()); }

}  // namespace

std::string position_problem(const Position& p) {
  // Latitude north and longitude west, both positive, are all the record columns hold.
  if (!(p.latitude >= 0)) return "a position south of the equator (the layout holds north latitudes only)";
  if (!(p.longitude >= 0)) return "a position east of Greenwich (the layout holds west longitudes only)";
  if (!(p.latitude <= largest_latitude)) return "a latitude beyond 90 degrees";
  if (!(p.longitude <= largest_longitude)) return "a longitude beyond 180 degrees";
  return {};
}

std::string identifier_problem(std::string_view identifier) {
  if (identifier.empty()) return "no identifier (the identifier attribute is missing or empty)";
  if (identifier.size() > records::identifier_length)
    return "identifier '" + std::string(identifier) + "' longer than 5 characters";
  // A leading blank is dropped by plotmap's reader and shifts every column; a comma or a quote ends
  // or opens a field; a control character breaks the line.
  if (identifier.front() == ' ') return "identifier '" + std::string(identifier) + "' begins with a blank";
  // Every reader of the outline file ends an outline at a line that begins so.
  if (records::is_end_of_data(identifier))
    return "identifier '" + std::string(identifier) + "' begins as the outline file's end mark \"" +
           std::string(records::end_of_data_text) + "\"";
  for (char c : identifier)
    if (c == ',' || c == '"' || static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
      return "identifier '" + std::string(identifier) + "' holds a character the record files cannot hold";
  return {};
}

std::string code_problem(std::string_view code) {
  if (code.size() > 1) return "code '" + std::string(code) + "' longer than 1 character";
  if (!code.empty() && (code[0] == ',' || code[0] == '"' || static_cast<unsigned char>(code[0]) < 32 ||
                        static_cast<unsigned char>(code[0]) > 126))
    return "code '" + std::string(code) + "' is a character the record files cannot hold";
  return {};
}

void SheetWriter::add_point(std::string identifier, std::string code, Position position) {
  points_.push_back({std::move(identifier), std::move(code), position, std::nullopt});
}

void SheetWriter::add_outline(OutlineFeature outline) { outlines_.push_back(std::move(outline)); }

void SheetWriter::take_back_to(Count count) {
  points_.resize(std::min(points_.size(), count.points));
  outlines_.resize(std::min(outlines_.size(), count.outlines));
}

void SheetWriter::append(const SheetWriter& other) {
  points_.insert(points_.end(), other.points_.begin(), other.points_.end());
  outlines_.insert(outlines_.end(), other.outlines_.begin(), other.outlines_.end());
}

bool SheetWriter::outlines_found_in(const std::vector<OutlineEntry>& outlines) const {
  for (const OutlineFeature& outline : outlines_) {
    const auto first = std::find_if(outlines.begin(), outlines.end(), [&](const OutlineEntry& entry) {
      return records::is_identifier_line(entry.identifier, outline.identifier);
    });
    if (first == outlines.end() || vertex_lines(first->vertices) != vertex_lines(outline.vertices)) return false;
  }
  return true;
}

SheetWriter::Lines SheetWriter::lines() const {
  std::vector<Point> points = points_;
  for (std::size_t i = 0; i < outlines_.size(); ++i) {
    bool taken = false;
    for (Point& point : points) {
      if (point.outline || point.code != records::area_feature_code || point.identifier != outlines_[i].identifier)
        continue;
      point.outline = i;
      taken = true;
      break;
    }
    if (!taken) points.push_back({outlines_[i].identifier, std::string(records::area_feature_code), outlines_[i].position, i});
  }
  Lines lines;
  for (const Point& point : points) {
    const Position at = nudged(point.position);
    lines.point_records.push_back(records::format_point_record(point.identifier, at.latitude, at.longitude, point.code));
    if (!point.outline) continue;
    const OutlineFeature& outline = outlines_[*point.outline];
    lines.outline_lines.push_back(records::format_identifier_line(outline.identifier));
    const std::vector<std::string> vertices = vertex_lines(outline.vertices);
    lines.outline_lines.insert(lines.outline_lines.end(), vertices.begin(), vertices.end());
    lines.outline_lines.push_back(std::string(records::end_of_data_text));
  }
  return lines;
}

void SheetWriter::write(const std::string& point_path, const std::string& outline_path) const {
  const Lines all = lines();
  const std::string point_temporary = temporary_name(point_path), outline_temporary = temporary_name(outline_path);
  const bool with_outlines = !outline_path.empty();
  const std::string previous_outlines = outline_path + ".previous-" + std::to_string(getpid());
  bool kept_previous = false;
  try {
    for (const auto& [temporary, file_lines] :
         {std::pair{&point_temporary, &all.point_records}, std::pair{&outline_temporary, &all.outline_lines}}) {
      if (temporary == &outline_temporary && !with_outlines) continue;
      textio::TextFileWriter file = textio::open_text_writer(*temporary, false);
      write_lines(file, *file_lines);
      textio::sync_text(file);
      textio::close_text_writer(file);
    }
    // The area-record file first: a new point-record file is never in place without its outlines.
    // Until the point-record file is in place too, the old area-record file stays under a second
    // name (where the file system has links), to be put back should that rename fail: the old set
    // is then as it was, and a new one leaves no outline file of its own.
    const textio::SystemCalls& calls = textio::system_calls();
    std::error_code no_link;
    const bool had_outlines = with_outlines && std::filesystem::exists(outline_path, no_link);
    if (had_outlines) std::filesystem::create_hard_link(outline_path, previous_outlines, no_link);
    kept_previous = had_outlines && !no_link;
    if (with_outlines && calls.rename(outline_temporary.c_str(), outline_path.c_str()) != 0)
      textio::raise_failure(textio::failure_codes::disk_media_error);
    if (calls.rename(point_temporary.c_str(), point_path.c_str()) != 0) {
      // Put back, or, where that fails, left under its second name with the old outlines in it:
      // either way it is no longer the cleanup's to remove.
      if (kept_previous) calls.rename(previous_outlines.c_str(), outline_path.c_str());
      if (with_outlines && !had_outlines) calls.unlink(outline_path.c_str());
      kept_previous = false;
      textio::raise_failure(textio::failure_codes::disk_media_error);
    }
    if (kept_previous) calls.unlink(previous_outlines.c_str());
  } catch (...) {
    const textio::SystemCalls& calls = textio::system_calls();
    calls.unlink(point_temporary.c_str());
    if (with_outlines) calls.unlink(outline_temporary.c_str());
    if (kept_previous) calls.unlink(previous_outlines.c_str());  // the old outlines are still in place
    throw;
  }
}

}  // namespace mapsheet::gis
