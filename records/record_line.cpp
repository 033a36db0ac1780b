#include "records/record_line.h"

#include <cstdint>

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

namespace {

// The digit at `at`, or a value above 9 for any other character.
unsigned digit_value(const char* at) { return static_cast<unsigned>(static_cast<unsigned char>(*at)) - '0'; }

// The whole number of the digits at `at` (`count` of them), with `any_other` set where one is not a
// digit. The columns' digit runs, read with the point taken out: what the digit run reader adds
// up, in the same order.
std::uint64_t digits_value(const char* at, int count, unsigned& any_other) {
  std::uint64_t whole = 0;
  for (int i = 0; i < count; ++i) {
    const unsigned digit = digit_value(at + i);
    any_other |= digit > 9 ? 1u : 0u;
    whole = whole * 10 + digit;
  }
  return whole;
}

// The columns of a position that lie where format_record_line puts them ("38 32 54.550N077 ..."),
// read straight from their digits: the same doubles as each column's digit run (a whole number,
// then the seconds divided by 1000), in one pass and with no test of blanks or a second point.
// False, `position` untouched, for any other field: the columns are then read one by one.
bool read_laid_out_position(std::string_view field, OutlinePosition& position) {
  if (field.size() < outline_field_pattern.size()) return false;
  const char* const f = field.data();
  const auto at = [f](FieldColumns columns) { return f + (columns.first - 1); };
  constexpr double thousandths_per_second = 1e3;
  unsigned any_other = 0;
  const std::uint64_t latitude_degrees = digits_value(at(outline_latitude_degrees), 2, any_other);
  const std::uint64_t latitude_minutes = digits_value(at(outline_latitude_minutes), 2, any_other);
  const char* latitude_seconds = at(outline_latitude_seconds);
  const std::uint64_t latitude_thousandths =
      digits_value(latitude_seconds, 2, any_other) * 1000 + digits_value(latitude_seconds + 3, 3, any_other);
  const std::uint64_t longitude_degrees = digits_value(at(outline_longitude_degrees), 3, any_other);
  const std::uint64_t longitude_minutes = digits_value(at(outline_longitude_minutes), 2, any_other);
  const char* longitude_seconds = at(outline_longitude_seconds);
  const std::uint64_t longitude_thousandths =
      digits_value(longitude_seconds, 2, any_other) * 1000 + digits_value(longitude_seconds + 3, 3, any_other);
  if (any_other != 0 || latitude_seconds[2] != '.' || longitude_seconds[2] != '.') return false;
  position.latitude = dms_to_degrees(static_cast<double>(latitude_degrees), static_cast<double>(latitude_minutes),
                                     static_cast<double>(latitude_thousandths) / thousandths_per_second);
  position.longitude =
      dms_to_degrees(static_cast<double>(longitude_degrees), static_cast<double>(longitude_minutes),
                     static_cast<double>(longitude_thousandths) / thousandths_per_second);
  return true;
}

}  // namespace

OutlinePosition read_outline_position(std::string_view field) {
  OutlinePosition position;
  if (read_laid_out_position(field, position)) return position;
  position.latitude =
      dms_to_degrees(column_number(field, outline_latitude_degrees), column_number(field, outline_latitude_minutes),
                     column_number(field, outline_latitude_seconds));
  position.longitude =
      dms_to_degrees(column_number(field, outline_longitude_degrees), column_number(field, outline_longitude_minutes),
                     column_number(field, outline_longitude_seconds));
  return position;
}

}  // namespace mapsheet::records
