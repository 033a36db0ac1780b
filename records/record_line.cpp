#include "records/record_line.h"

#include "records/dms.h"
#include "textio/failure.h"
#include "textio/number_text.h"

namespace mapsheet::records {
namespace {

constexpr int digit_field_room = 5;  // the field the number text is right-justified in

void append_digit_field(std::string& line, std::int16_t n, std::size_t width) {
  line += digit_field(n, static_cast<int>(width));
}

}  // namespace

std::string identifier_field(std::string_view identifier) {
  std::string field(identifier.substr(0, identifier_length));
  field.resize(identifier_length, ' ');
  return field;
}

std::string digit_field(std::int16_t n, int width) {
  if (width < 1 || width > digit_field_room) textio::raise_failure(textio::failure_codes::illegal_function_call);
  const std::string text = textio::number_text(n);  // at most 6 characters: "-32768"
  std::string field(digit_field_room, ' ');
  if (text.size() >= field.size())
    field = text.substr(text.size() - field.size());
  else
    field.replace(field.size() - text.size(), text.size(), text);
  for (int i = 0; i < digit_field_room - 1; ++i)
    if (field[i] == ' ') field[i] = '0';
  return field.substr(field.size() - static_cast<std::size_t>(width));
}

void append_angle_fields(std::string& line, double decimal_degrees, std::size_t degrees_width) {
  const DmsParts parts = split_dms(decimal_degrees);
  const SecondsFields seconds = seconds_fields(parts.seconds);
  append_digit_field(line, parts.degrees, degrees_width);
  line += ' ';
  append_digit_field(line, parts.minutes, 2);
  line += ' ';
  append_digit_field(line, seconds.whole, 2);
  line += '.';
  append_digit_field(line, seconds.thousandths, 3);
}

std::string format_record_line(std::string_view identifier, double latitude, double longitude) {
  std::string line = identifier_field(identifier);
  line.reserve(record_line_length);
  append_angle_fields(line, latitude, latitude_degrees_width);
  line += 'N';
  append_angle_fields(line, longitude, longitude_degrees_width);
  line += 'W';
  return line;
}

OutlinePosition read_outline_position(std::string_view field) {
  OutlinePosition position;
  position.latitude =
      dms_to_degrees(column_number(field, outline_latitude_degrees), column_number(field, outline_latitude_minutes),
                     column_number(field, outline_latitude_seconds));
  position.longitude =
      dms_to_degrees(column_number(field, outline_longitude_degrees), column_number(field, outline_longitude_minutes),
                     column_number(field, outline_longitude_seconds));
  return position;
}

}  // namespace mapsheet::records
