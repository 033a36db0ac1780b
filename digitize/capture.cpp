#include "digitize/capture.h"

#include <cmath>

#include "digitize/record_files.h"
#include "digitize/tones.h"
#include "geodesy/grid_projection.h"
#include "records/outline_file.h"
#include "records/record_line.h"
#include "textio/channels.h"
#include "textio/failure.h"
#include "textio/number_text.h"

namespace mapsheet::digitize {
namespace {

void print_line(std::string_view line) { textio::put_item(textio::printer, line, true); }

}  // namespace

std::int16_t key_value(std::string_view key) { return textio::parse_integer(key); }

bool is_stop_identifier(std::string_view identifier) {
  // char_traits<char> compares as unsigned char: by character code.
  return identifier.compare(stop_identifier_limit) > 0;
}

char identifier_character(char key) {
  // The identifier is written into the record files, where a control character would break them: a
  // line feed or CR splits the record line, NUL is skipped by every reader, and 26 ends the file for
  // every reader, hiding all later features. Line noise or a tablet sending CR LF can deliver one.
  // A quote would open a quoted field for plotmap's field reader, which then reads on across the
  // following lines and hides the next outline. The stand-in sorts below "0", so the stop test
  // against "90000" comes out as it would have (so does a quote).
  if (key == '"') return control_key_stand_in;
  return static_cast<unsigned char>(key) < first_printable_code ? control_key_stand_in : key;
}

void read_identifier(std::string& identifier, const ReportSource& next_report) {
  identifier.resize(identifier_length, ' ');
  for (std::size_t k = 0; k < identifier_length; ++k) {
    const TabletReport report = next_report();
    if (!report.key.empty()) identifier[k] = identifier_character(report.key[0]);
  }
}

Feature digitize_feature(const ReportSource& next_report, TabletPoint origin) {
  Feature feature;
  for (;;) {
    const TabletReport report = next_report();
    feature.points.push_back({report.x - origin.x, report.y - origin.y});
    const std::int16_t key = key_value(report.key);
    if (key == key_end_feature) break;
    if (key == key_close_area) {
      // The closing point repeats the first outline point. Without one (key 2 on the centre point)
      // there is nothing to close, and copying the list's second slot would write a stale position.
      if (feature.points.size() >= 2) {
        feature.points.push_back(feature.points[1]);
        feature.ending_key = key_close_area;
      }
      break;
    }
  }
  return feature;
}

std::vector<geodesy::GridPoint> feature_grid_points(const Feature& feature, const MapRegistration& registration) {
  std::vector<geodesy::GridPoint> grid;
  grid.reserve(feature.points.size());
  for (const TabletOffset& offset : feature.points) grid.push_back(tablet_to_grid(registration, offset.dx, offset.dy));
  return grid;
}

FeatureRecords convert_feature(const std::string& identifier, const Feature& feature,
                               const MapRegistration& registration) {
  // Everything is converted before anything is written: a point that fails to convert leaves
  // nothing of its feature in the files, never an outline without its "EOD".
  FeatureRecords records;
  records.identifier = identifier;
  const std::vector<geodesy::GridPoint> grid = feature_grid_points(feature, registration);
  for (std::size_t i = 0; i < grid.size(); ++i) {
    const geodesy::GeoPoint geo = geodesy::to_geographic(registration.projection, grid[i].northing, grid[i].easting);
    if (i == 0)
      records.point_record = records::format_record_line(identifier, geo.latitude, geo.longitude);
    else
      records.outline_records.push_back(records::format_record_line(records::blank_identifier, geo.latitude, geo.longitude));
  }
  if (feature.ending_key == key_close_area)
    records.printed_area = records::printed_area(grid);
  return records;
}

void write_feature(const RecordChannels& files, const FeatureRecords& records) {
  write_feature_lines(files.point_file, files.outline_file, records.point_record, records.identifier,
                      records.outline_records);
  // The log copy follows once the feature is on the disk, so a printer failure cannot cut it there.
  print_line(records.point_record);
  if (!records.outline_records.empty()) {
    print_line(records.identifier);
    for (const std::string& line : records.outline_records) print_line(line);
    print_line(records::end_of_data_text);
  }
  if (records.printed_area) textio::put_picture(textio::printer, area_picture, *records.printed_area);
}

FeatureKind feature_kind(const FeatureRecords& records) {
  if (records.outline_records.empty()) return FeatureKind::point;
  return records.printed_area ? FeatureKind::area : FeatureKind::line;
}

std::string feature_screen_line(const FeatureRecords& records) {
  constexpr std::array<std::string_view, feature_kind_count> kind_words{"POINT", "LINE ", "AREA "};
  const std::size_t points = 1 + records.outline_records.size();
  std::string line = records.identifier + "  " + std::string(kind_words[static_cast<int>(feature_kind(records))]) +
                     "  " + std::to_string(points) + (points == 1 ? " POINT" : " POINTS");
  if (records.printed_area) line += "  " + textio::picture_text(area_picture, *records.printed_area);
  return line;
}

void tally_feature(CaptureTally& tally, const FeatureRecords& records) {
  ++tally.features[static_cast<int>(feature_kind(records))];
  tally.points += static_cast<long>(1 + records.outline_records.size());
}

CaptureTally capture_features(const MapRegistration& registration, const RecordChannels& files, TonePlayer& tones) {
  const textio::FailureStep step("capture_features");
  CaptureTally tally;
  std::string identifier(identifier_length, ' ');  // kept from feature to feature, never cleared
  const ReportSource next_report = [&tones] { return read_tablet_report(tones); };
  for (;;) {
    loud_beep(tones);
    read_identifier(identifier, next_report);
    if (is_stop_identifier(identifier)) return tally;
    soft_beep(tones);  // now the points
    const Feature feature = digitize_feature(next_report, registration.tablet_origin);
    for (int i = 0; i < closing_beep_count; ++i) soft_beep(tones);
    const FeatureRecords records = convert_feature(identifier, feature, registration);
    write_feature(files, records);
    // Shown once the feature is on disk: a line on the screen is a feature in the files.
    textio::put_item(textio::screen, feature_screen_line(records), true);
    tally_feature(tally, records);
  }
}

}  // namespace mapsheet::digitize
