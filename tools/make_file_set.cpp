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
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <string>

#include "mapsheet_version.h"
#include "textio/program.h"

namespace {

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

constexpr char end_mark = 26;
constexpr long text_block = 128;
constexpr double minutes_per_degree = 60;
constexpr double seconds_per_degree = 3600;
constexpr double outline_radius_degrees = 0.004;  // about 400 m: a field or a pond on the sheet
constexpr char point_codes[] = {' ', 'W', 'S', 'B', 'T'};  // point kinds besides "A" for areas

// A small fixed-seed generator, so that the files are the same on every machine.
struct Lcg {
  std::uint64_t state;
  double uniform() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / static_cast<double>(1ULL << 53);
  }
};

struct Dms {
  int degrees, minutes;
  double seconds;
};

// Thousandths truncated, as the digitizer writes its seconds.
Dms dms_of(double value) {
  const double thousandths = std::floor(value * seconds_per_degree * 1000);
  const long long whole = static_cast<long long>(thousandths);
  Dms d;
  d.degrees = static_cast<int>(whole / (3600 * 1000));
  d.minutes = static_cast<int>(whole / (60 * 1000) % 60);
  d.seconds = static_cast<double>(whole % (60 * 1000)) / 1000;
  return d;
}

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

struct TextFile {
  std::FILE* file = nullptr;
  long written = 0;
  void line(const char* text, int length) {
    std::fwrite(text, 1, static_cast<std::size_t>(length), file);
    std::fwrite("\r\n", 1, 2, file);
    written += length + 2;
  }
  bool close() {
    std::fputc(end_mark, file);
    ++written;
    for (; written % text_block != 0; ++written) std::fputc('\0', file);
    const bool ok = std::ferror(file) == 0;
    return std::fclose(file) == 0 && ok;
  }
};

bool open(TextFile& out, const char* path) {
  out.file = std::fopen(path, "wb");
  if (!out.file) return false;
  static char buffers[2][1 << 16];
  static int used = 0;
  std::setvbuf(out.file, buffers[used++ % 2], _IOFBF, sizeof buffers[0]);
  return true;
}

// Columns: identifier 1-5, latitude 7-8 10-11 13-18, longitude 21-23 25-26 28-33, code 36.
void write_point_record(TextFile& out, const std::string& identifier, double latitude, double longitude, char code) {
  const Dms lat = dms_of(latitude), lon = dms_of(longitude);
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%s %02d %02d %06.3f  %03d %02d %06.3f  %c", identifier.c_str(),
                              lat.degrees, lat.minutes, lat.seconds, lon.degrees, lon.minutes, lon.seconds, code);
  out.line(text, n);
}

// The digitizer's outline line: five blanks, then DD MM SS.sssN DDD MM SS.sssW.
void write_outline_line(TextFile& out, double latitude, double longitude) {
  const Dms lat = dms_of(latitude), lon = dms_of(longitude);
  char text[64];
  const int n = std::snprintf(text, sizeof text, "     %02d %02d %06.3fN%03d %02d %06.3fW", lat.degrees, lat.minutes,
                              lat.seconds, lon.degrees, lon.minutes, lon.seconds);
  out.line(text, n);
}

void write_outline(TextFile& out, Lcg& random, const std::string& identifier, double latitude, double longitude,
                   int vertices) {
  out.line(identifier.c_str(), static_cast<int>(identifier.size()));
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
    write_outline_line(out, lat, lon);
  }
  out.line("EOD", 3);
}

}  // namespace

int main(int argc, char** argv) {
  namespace textio = mapsheet::textio;
  if (std::optional<int> answered = textio::answer_help_or_version(argc, argv, command_line)) return *answered;
  if (argc != 6 && argc != 7 && argc != 10 && argc != 11) return textio::report_usage_error(command_line, {});
  const long points = std::atol(argv[1]);
  const long areas = std::atol(argv[2]);
  const int vertices = std::atoi(argv[3]);
  const std::uint64_t seed = argc >= 7 ? std::strtoull(argv[6], nullptr, 10) : 1;
  const double base_lat = argc >= 10 ? std::atof(argv[7]) : 38.5;
  const double base_lon = argc >= 10 ? std::atof(argv[8]) : 77.25;
  const double span = argc >= 10 ? std::atof(argv[9]) : 0.25;
  const long first = argc == 11 ? std::atol(argv[10]) : 1;
  if (points < 0 || areas < 0 || areas > points || vertices < 0 || points > 50000000 || first < 0) {
    std::fprintf(stderr, "make_file_set: need 0 <= AREAS <= POINTS <= 50000000 and VERTICES >= 0\n");
    return 2;
  }
  TextFile point_file, area_file;
  if (!open(point_file, argv[4]) || !open(area_file, argv[5])) {
    std::perror("make_file_set");
    return 1;
  }
  Lcg random{seed};
  // Areas spread evenly through the records, so posting alternates between points and outlines.
  long areas_left = areas;
  for (long record = 0; record < points; ++record) {
    const std::string identifier = identifier_text(record + first);
    const double lat = base_lat + span * random.uniform();
    const double lon = base_lon + span * random.uniform();
    const bool is_area = areas_left > 0 && (record + 1) * areas / points >= areas - areas_left + 1;
    if (is_area) {
      --areas_left;
      write_point_record(point_file, identifier, lat, lon, 'A');
      write_outline(area_file, random, identifier, lat, lon, vertices);
    } else {
      const auto kind = static_cast<std::size_t>(random.uniform() * (sizeof point_codes));
      write_point_record(point_file, identifier, lat, lon, point_codes[kind]);
    }
  }
  if (!point_file.close() || !area_file.close()) {
    std::perror("make_file_set");
    return 1;
  }
  return 0;
}
