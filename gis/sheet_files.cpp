#include "gis/sheet_files.h"

#include <array>
#include <optional>
#include <variant>

#include "gis/text_fields.h"
#include "records/corner_plausibility.h"
#include "records/field_columns.h"
#include "records/outline_file.h"
#include "records/point_record.h"
#include "records/record_line.h"
#include "textio/failure.h"

namespace mapsheet::gis {
namespace {

// Empty when the field follows the pattern, otherwise what is wrong with it.
std::string off_layout(std::string_view field, std::string_view pattern) {
  const std::size_t column = records::first_column_off_pattern(field, pattern);
  if (column == 0) return {};
  if (column > field.size()) return "short line (" + std::to_string(field.size()) + " characters), not a record line";
  const char expected = pattern[column - 1];
  std::string what = "column " + std::to_string(column) + " of the field holds '" + std::string(1, field[column - 1]);
  what += expected == '9' ? "', not a digit" : std::string("', not '") + expected + "'";
  return what;
}

Position outline_position(std::string_view field) {
  const records::OutlinePosition p = records::read_outline_position(field);
  return {p.latitude, p.longitude};
}

}  // namespace

std::string file_name_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string problem_text(const FileProblem& problem) {
  if (problem.line == 0) return problem.file + ": " + problem.what;
  return problem.file + ", line " + std::to_string(problem.line) + ": " + problem.what;
}

std::vector<PointEntry> read_point_file(const std::string& path, PointLayout layout, std::vector<FileProblem>& problems) {
  TextFields fields(path);
  std::vector<PointEntry> entries;
  while (const std::optional<std::string> field = fields.next()) {
    if (field->empty()) continue;  // a blank line, as plotmap skips it
    const std::string_view pattern =
        layout == PointLayout::record_line ? records::record_line_pattern : records::point_record_pattern;
    if (std::string what = off_layout(*field, pattern); !what.empty()) {
      problems.push_back({file_name_of(path), fields.line(), what + "; left out"});
      continue;
    }
    PointEntry entry;
    entry.line = fields.line();
    if (layout == PointLayout::record_line) {
      entry.identifier = field->substr(0, records::identifier_length);
      entry.position = outline_position(std::string_view(*field).substr(records::identifier_length));
    } else {
      const records::PointRecord record = records::parse_point_record(*field);
      entry.identifier = record.identifier;
      entry.code = record.feature_code;
      entry.position = {record.latitude, record.longitude};
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<OutlineEntry> read_outline_file(const std::string& path, std::vector<FileProblem>& problems) {
  TextFields fields(path);
  const std::string file = file_name_of(path);
  std::vector<OutlineEntry> outlines;
  std::optional<OutlineEntry> open;  // the outline being read
  bool damaged = false;
  while (const std::optional<std::string> field = fields.next()) {
    if (!open) {
      if (field->empty()) continue;
      if (records::is_end_of_data(*field)) {
        problems.push_back({file, fields.line(), "\"EOD\" where an identifier line was expected; left out"});
        continue;
      }
      if (records::first_column_off_pattern(*field, records::outline_field_pattern) == 0) {
        problems.push_back({file, fields.line(), "an outline line without its identifier line; left out"});
        // Skip to the end of this outline.
        while (const std::optional<std::string> rest = fields.next())
          if (records::is_end_of_data(*rest)) break;
        continue;
      }
      open = OutlineEntry{std::string(records::identifier_of(*field)), {}, fields.line()};
      damaged = false;
      continue;
    }
    if (records::is_end_of_data(*field)) {
      if (!damaged) outlines.push_back(std::move(*open));
      open.reset();
      continue;
    }
    if (std::string what = off_layout(*field, records::outline_field_pattern); !what.empty()) {
      if (!damaged)
        problems.push_back({file, fields.line(), what + "; the outline of " + open->identifier + " is left out"});
      damaged = true;
      continue;
    }
    open->vertices.push_back(outline_position(*field));
  }
  if (open)
    problems.push_back({file, open->line, "the outline of " + open->identifier + " has no \"EOD\"; left out"});
  return outlines;
}

CornerFileReading read_corner_file(const std::string& path) {
  CornerFileReading reading;
  try {
    TextFields fields(path);
    reading.found = true;
    // Each line latitude then longitude, as the corner file holds them.
    records::ControlCorners corners{};
    for (geodesy::GeoPoint& corner : corners) {
      const std::optional<double> latitude = fields.next_number();
      const std::optional<double> longitude = latitude ? fields.next_number() : std::nullopt;
      if (!longitude) {
        reading.refusal = "fewer than four corner lines";
        return reading;
      }
      corner = {*latitude, *longitude};
    }
    if (std::optional<std::string> refusal = records::first_corner_refusal(corners)) {
      reading.refusal = *refusal;
      return reading;
    }
    reading.corners = corners;
  } catch (const textio::UntrappedFailure& failure) {
    if (failure.code == textio::failure_codes::file_not_found) return {};
    reading.found = true;
    reading.refusal = std::string(textio::failure_message(failure.code));
  }
  return reading;
}

}  // namespace mapsheet::gis
