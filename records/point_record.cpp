#include "records/point_record.h"

#include "records/dms.h"
#include "records/record_line.h"

namespace mapsheet::records {
namespace {

double angle_at(std::string_view line, const PointRecordColumns::Angle& columns) {
  return dms_to_degrees(column_number(line, columns.degrees), column_number(line, columns.minutes),
                        column_number(line, columns.seconds));
}

// Blanks up to (not including) column `column`.
void pad_to_column(std::string& line, std::size_t column) { line.resize(column - 1, ' '); }

}  // namespace

PointRecord parse_point_record(std::string_view line) {
  const PointRecordColumns& columns = point_record_columns;
  PointRecord record;
  record.identifier = std::string(field_columns(line, columns.identifier));
  record.latitude = angle_at(line, columns.latitude);
  record.longitude = angle_at(line, columns.longitude);
  record.feature_code = std::string(field_columns(line, columns.feature_code));
  return record;
}

std::string format_point_record(std::string_view identifier, double latitude, double longitude,
                                std::string_view feature_code) {
  const PointRecordColumns& columns = point_record_columns;
  std::string line(identifier.substr(0, columns.identifier.width));
  pad_to_column(line, columns.latitude.degrees.first);
  append_angle_fields(line, latitude, columns.latitude.degrees.width);
  pad_to_column(line, columns.longitude.degrees.first);
  append_angle_fields(line, longitude, columns.longitude.degrees.width);
  if (feature_code.empty()) return line;
  pad_to_column(line, columns.feature_code.first);
  line += feature_code.substr(0, columns.feature_code.width);
  return line;
}

}  // namespace mapsheet::records
