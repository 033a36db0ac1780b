#pragma once
// Feature capture: per feature, five tablet keys give the identifier, then points follow until a
// key ends the feature as a point or line (1) or closes it as an area (2). Every point is then
// converted to latitude and longitude and written: the first as the feature's point record, the
// others as its outline; a closed area's size is printed. An identifier above "90000" stops.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "digitize/registration.h"
#include "digitize/tablet.h"
#include "digitize/tone_player.h"
#include "records/printed_area.h"
#include "records/record_line.h"

namespace mapsheet::digitize {

using records::identifier_length;
// Identifiers above this one, compared by character codes, end capture.
inline constexpr std::string_view stop_identifier_limit = "90000";
// Identifier keys below this code (control characters), and the quote, are stored as the stand-in.
inline constexpr unsigned char first_printable_code = 32;
inline constexpr char control_key_stand_in = '*';
inline constexpr std::int16_t key_end_feature = 1;
inline constexpr std::int16_t key_close_area = 2;
using records::area_picture;
using records::area_rounding_offset;
inline constexpr int closing_beep_count = 3;

// Where a feature's lines go: the open point and outline file channels.
struct RecordChannels {
  int point_file = 0;
  int outline_file = 0;
};

// A digitized point as it is kept until its feature ends: its offset from the tablet origin, in
// tablet units. Converted points are geodesy::GridPoint (km), never stored back over these.
struct TabletOffset {
  double dx = 0;
  double dy = 0;
};

// The points of one feature, in digitizing order (position 1 first), the closing point included.
struct Feature {
  std::vector<TabletOffset> points;
  std::int16_t ending_key = key_end_feature;
};

// The lines a finished feature puts into the files and the printer log.
struct FeatureRecords {
  std::string identifier;
  std::string point_record;                  // record line of the first point, for the point file
  std::vector<std::string> outline_records;  // record lines of points 2 to n; none for a single point
  std::optional<double> printed_area;        // square miles as given to the area picture, closed areas only
};

enum class FeatureKind { point, line, area };
inline constexpr int feature_kind_count = 3;

// What one run's capture wrote: features by kind and their record lines (points).
struct CaptureTally {
  std::array<long, feature_kind_count> features{};  // indexed by FeatureKind
  long points = 0;
};

using ReportSource = std::function<TabletReport()>;

// The key of a report as a number: parse_number of the key character, rounded to an integer
// (a character that is not a digit, or none, gives 0).
std::int16_t key_value(std::string_view key);

// True for an identifier greater than "90000" by character codes (90001 and 99999 stop; 90000 and
// 09999 do not).
bool is_stop_identifier(std::string_view identifier);

// The identifier character of a key: the key itself, or the stand-in for a control character or a
// quote.
char identifier_character(char key);

// Reads five reports; the key of report k replaces character k of `identifier`. An empty report leaves
// its character as it was.
void read_identifier(std::string& identifier, const ReportSource& next_report);

// Reads point reports until key 1 or 2, storing each point's offset from `origin`. Key 2 adds the
// closing point, a copy of the feature's second point. Key 2 on the first point has no outline to
// close: the feature ends as a single point. The list grows as needed: no point is ever refused.
Feature digitize_feature(const ReportSource& next_report, TabletPoint origin);

// The grid position (km) of every point of `feature`, in its order.
std::vector<geodesy::GridPoint> feature_grid_points(const Feature& feature, const MapRegistration& registration);

// Converts every point of `feature` to the grid and on to latitude and longitude, and forms the
// feature's lines. Fails as to_geographic fails (11, 6).
FeatureRecords convert_feature(const std::string& identifier, const Feature& feature,
                               const MapRegistration& registration);


// Writes the feature to the record files (write_feature_lines: the outline whole, then the point
// record, each file synced, so the feature survives a later failure or kill), then copies its lines
// to the printer log: the point record and, for two or more points, the identifier line, the
// outline lines and "EOD"; then the area line of a closed area. Fails with the file's or the
// printer's failure.
void write_feature(const RecordChannels& files, const FeatureRecords& records);

// A single point, a line (two or more points, not closed) or a closed area.
FeatureKind feature_kind(const FeatureRecords& records);

// The screen line of a written feature: identifier, kind, its points (record lines) and, for an
// area, the area as printed: "90000  AREA   6 POINTS  AREA =       2.86".
std::string feature_screen_line(const FeatureRecords& records);

// Counts a written feature into `tally`.
void tally_feature(CaptureTally& tally, const FeatureRecords& records);

// Runs the capture loop until the stop identifier, with tones pacing the operator, showing a line
// on the screen for each feature once it is written. Returns what was written. Every failure is
// untrapped; each feature written before it stays in the files.
CaptureTally capture_features(const MapRegistration& registration, const RecordChannels& files, TonePlayer& tones);

}  // namespace mapsheet::digitize
