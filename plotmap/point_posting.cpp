#include "plotmap/point_posting.h"

#include "digitize/record_line.h"
#include "plotmap/symbols.h"
#include "plotmap/wf_label.h"
#include "textio/channels.h"
#include "textio/failure.h"
#include "textio/number_text.h"

namespace mapsheet::plotmap {
namespace {

using digitize::FieldColumns;

// A point-record line's columns lie one (latitude) and two (longitude) further right than those
// of a record line written by the digitizer, and it carries a feature code: these lines come from
// the point-record database, not from the digitizer's point file.
constexpr FieldColumns identifier_columns{1, 5};
constexpr FieldColumns feature_code_columns{36, 1};
struct AngleColumns {
  FieldColumns degrees, minutes, seconds;
};
constexpr AngleColumns latitude_columns{{7, 2}, {10, 2}, {13, 6}};
constexpr AngleColumns longitude_columns{{21, 3}, {25, 2}, {28, 6}};

// Each column run read with the number rules: blanks inside skipped, no digits (or columns past
// the end of the line) give 0.
double angle_at(std::string_view line, const AngleColumns& columns) {
  auto number = [line](FieldColumns run) { return textio::parse_double(digitize::field_columns(line, run)); };
  return degrees_of({number(columns.degrees), number(columns.minutes), number(columns.seconds)});
}

}  // namespace

PointRecord parse_point_record(std::string_view line) {
  PointRecord record;
  record.identifier = std::string(digitize::field_columns(line, identifier_columns));
  record.latitude = angle_at(line, latitude_columns);
  record.longitude = angle_at(line, longitude_columns);
  record.feature_code = std::string(digitize::field_columns(line, feature_code_columns));
  return record;
}

void post_point_records(const PostingSettings& settings, const PlotGeometry& geometry, const PlotOutput& output,
                        OutlineLocator locate_outline) {
  AreaPostingState areas;
  areas.locate = locate_outline;
  for (;;) {
    textio::arm_trap(point_record_trap);
    const auto line = std::get<std::string>(textio::read_fields(point_record_channel, {textio::ValueKind::text})[0]);
    if (line.empty()) continue;
    const PointRecord record = parse_point_record(line);
    // The position comes first for every record, an area's too: one that does not fit the plot
    // fails here whatever is drawn.
    const PlotPoint position = plot_position(geometry, record.latitude, record.longitude);
    if (record.feature_code == area_feature_code && settings.outlines_wanted) {
      post_area(areas, settings, geometry, output, record.identifier);
      continue;
    }
    draw_symbol(output, settings.symbol_code, settings.symbol_size, position);
    if (!settings.wf_numbers_wanted) continue;
    const auto label_x = textio::to_integer(static_cast<double>(position.x) + settings.symbol_size);
    write_wf_label(output, record.identifier, {label_x, position.y});
  }
}

}  // namespace mapsheet::plotmap
