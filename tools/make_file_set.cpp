// make_file_set: writes a plotmap file set for demos and benchmarks: a point-record file (point
// records and area records, AREAS of them spread evenly through the file) and its area-record
// file (one closed outline per area record, in the same order, as the digitizer writes them).
//
//   make_file_set POINTS AREAS VERTICES POINT_FILE AREA_FILE [SEED [LAT LON SPAN [FIRST]]]
//
// Positions are scattered over SPAN degrees north and west of LAT, LON (default 38.5 77.25 0.25);
// every outline is a jagged ring of VERTICES outline lines whose last repeats its first. The
// same arguments always give the same files. Identifiers count up from FIRST (default 1). Exit
// status 2 for bad arguments, 1 when a file cannot be written.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "mapsheet_version.h"
#include "records/outline_file.h"
#include "records/point_record.h"
#include "records/record_line.h"
#include "textio/failure.h"
#include "textio/program.h"
#include "textio/text_file_writer.h"
#include "tools/tool_options.h"

namespace {

using TextFile = mapsheet::textio::TextFileWriter;

constexpr mapsheet::textio::CommandLine command_line{
    .name = "make_file_set",
    .version = mapsheet::version,
    .operands = "POINTS AREAS VERTICES POINT_FILE AREA_FILE [SEED [LAT LON SPAN [FIRST]]]",
    .help = "Writes a plotmap file set: POINTS point records (AREAS of them area records) into POINT_FILE and\n"
            "one outline of VERTICES lines per area record into AREA_FILE. Positions are scattered over SPAN\n"
            "degrees north and west of LAT, LON (default 38.5 77.25 0.25); identifiers count up from FIRST\n"
            "(default 1); the same arguments always give the same files.\n"
            "Exit status: 0 written, 1 a file cannot be written, 2 bad arguments. See make_file_set(1).\n",
};

constexpr double outline_radius_degrees = 0.004;  // about 400 m: a field or a pond on the sheet
constexpr std::string_view point_codes[] = {" ", "W", "S", "B", "T"};  // point kinds besides "A" for areas

// A small fixed-seed generator, so that the files are the same on every machine.
struct Lcg {
  std::uint64_t state;
  double uniform() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / static_cast<double>(1ULL << 53);
  }
};

// Five digits while they last (identifiers 00001 to 99999), then five base-36 characters, so that
// a large file set still gives every record an identifier of its own.
std::string identifier_text(long number) {
  if (number < 100000) {
    std::string text = std::to_string(number);
    text.insert(0, 5 - text.size(), '0');
    return text;
  }
  static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string id(5, '0');
  for (int i = 4; i >= 0; --i, number /= 36) id[static_cast<std::size_t>(i)] = digits[number % 36];
  return id;
}

// Each line through the text layer's writer: CR LF, the end mark and the whole last block at close.
void write_line(TextFile& out, std::string_view text) {
  mapsheet::textio::write_text(out, text);
  mapsheet::textio::end_text_line(out);
}

void write_outline(TextFile& out, Lcg& random, const std::string& identifier, double latitude, double longitude,
                   int vertices) {
  write_line(out, mapsheet::records::format_identifier_line(identifier));
  double first_lat = 0, first_lon = 0;
  for (int v = 0; v < vertices; ++v) {
    double lat, lon;
    if (v == vertices - 1 && v > 0) {
      lat = first_lat;  // a closed area ends where it began
      lon = first_lon;
    } else {
      const double angle = 2 * std::numbers::pi * v / std::max(1, vertices - 1);
      const double radius = outline_radius_degrees * (0.6 + 0.4 * random.uniform());
      lat = latitude + radius * std::sin(angle);
      lon = longitude + radius * std::cos(angle) / std::cos(latitude * std::numbers::pi / 180);
    }
    if (v == 0) {
      first_lat = lat;
      first_lon = lon;
    }
    write_line(out, mapsheet::records::format_record_line(mapsheet::records::blank_identifier, lat, lon));
  }
  write_line(out, mapsheet::records::end_of_data_text);
}

// Where the positions are scattered: SPAN degrees north and west of LAT, LON.
struct ScatterArea {
  double latitude, longitude, span;
};

// Raises the text layer's failures (67, 70, 71, 72, 61) when a file cannot be written.
void write_file_set(long points, long areas, int vertices, std::uint64_t seed, const ScatterArea& area, long first,
                    const std::string& point_path, const std::string& area_path) {
  TextFile point_file = mapsheet::textio::open_text_writer(point_path, false);
  TextFile area_file = mapsheet::textio::open_text_writer(area_path, false);
  Lcg random{seed};
  // Areas spread evenly through the records, so posting alternates between points and outlines.
  long areas_left = areas;
  for (long record = 0; record < points; ++record) {
    const std::string identifier = identifier_text(record + first);
    const double lat = area.latitude + area.span * random.uniform();
    const double lon = area.longitude + area.span * random.uniform();
    const bool is_area = areas_left > 0 && (record + 1) * areas / points >= areas - areas_left + 1;
    if (is_area) {
      --areas_left;
      write_line(point_file, mapsheet::records::format_point_record(identifier, lat, lon, "A"));
      write_outline(area_file, random, identifier, lat, lon, vertices);
    } else {
      const auto kind = static_cast<std::size_t>(random.uniform() * std::size(point_codes));
      write_line(point_file, mapsheet::records::format_point_record(identifier, lat, lon, point_codes[kind]));
    }
  }
  mapsheet::textio::close_text_writer(point_file);
  mapsheet::textio::close_text_writer(area_file);
}

// The operand `name` as a number of type T, all of it; a bad one ends the tool with the usage line.
template <typename T>
T number_operand(std::string_view text, std::string_view name) {
  const std::optional<T> value = mapsheet::tools::number_of<T>(text);
  bool finite = true;
  if constexpr (std::is_floating_point_v<T>) finite = value && std::isfinite(*value);
  if (!value || !finite)
    std::exit(mapsheet::textio::report_usage_error(command_line, std::string(name) + " is no number: " + std::string(text)));
  return *value;
}

}  // namespace

int main(int argc, char** argv) {
  namespace textio = mapsheet::textio;
  const mapsheet::tools::ToolArguments arguments = mapsheet::tools::read_tool_arguments(argc, argv, command_line, {});
  if (arguments.finished) return *arguments.finished;
  const std::vector<std::string_view>& given = arguments.operands;
  const std::size_t count = given.size();
  if (count != 5 && count != 6 && count != 9 && count != 10) return textio::report_usage_error(command_line, {});
  const long points = number_operand<long>(given[0], "POINTS");
  const long areas = number_operand<long>(given[1], "AREAS");
  const int vertices = number_operand<int>(given[2], "VERTICES");
  const std::string point_path(given[3]);
  const std::string area_path(given[4]);
  const std::uint64_t seed = count >= 6 ? number_operand<std::uint64_t>(given[5], "SEED") : 1;
  const double base_lat = count >= 9 ? number_operand<double>(given[6], "LAT") : 38.5;
  const double base_lon = count >= 9 ? number_operand<double>(given[7], "LON") : 77.25;
  const double span = count >= 9 ? number_operand<double>(given[8], "SPAN") : 0.25;
  const long first = count == 10 ? number_operand<long>(given[9], "FIRST") : 1;
  if (points < 0 || areas < 0 || areas > points || vertices < 0 || points > 50000000 || first < 0) {
    std::fprintf(stderr, "make_file_set: need 0 <= AREAS <= POINTS <= 50000000 and VERTICES >= 0\n");
    return 2;
  }
  // The record layout holds north latitudes and west longitudes in whole positive degrees: a
  // position south of the equator, east of Greenwich or past the pole would be written as a record
  // no reader can take. The outlines reach their radius beyond the scattered centres.
  const double lowest_lat = base_lat - outline_radius_degrees;
  const double highest_lat = base_lat + span + outline_radius_degrees;
  const double lon_reach =
      highest_lat < 90 ? outline_radius_degrees / std::cos(highest_lat * std::numbers::pi / 180) : 0;
  if (!(span >= 0) || !(lowest_lat >= 0) || !(highest_lat < 90) || !(base_lon - lon_reach >= 0) ||
      !(base_lon + span + lon_reach <= 180))
    return textio::report_usage_error(
        command_line, "the positions and the outlines around them must lie north of the equator, south of the pole "
                      "and between Greenwich and 180 degrees west, with SPAN >= 0");
  try {
    write_file_set(points, areas, vertices, seed, {base_lat, base_lon, span}, first, point_path, area_path);
  } catch (const mapsheet::textio::UntrappedFailure& failure) {
    std::fprintf(stderr, "make_file_set: %s\n", std::string(mapsheet::textio::failure_message(failure.code)).c_str());
    return 1;
  }
  return 0;
}
