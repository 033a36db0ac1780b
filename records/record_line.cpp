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

// The whole number of the `count` digits at `at`, with `any_other` set where one is not a digit:
// what the digit run reader adds up, in the same order.
std::uint64_t digits_value(const char* at, std::size_t count, unsigned& any_other) {
  std::uint64_t whole = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned digit = digit_value(at + i);
    any_other |= digit > 9 ? 1u : 0u;
    whole = whole * 10 + digit;
  }
  return whole;
}

// The columns of a position that lie where format_record_line puts them ("38 32 54.550N077 ..."),
// read straight from their digits: the same doubles as each column's digit run (a whole number,
// the seconds' thousandths divided by 1000), in one pass and with no test of blanks or a second
// point. False, `position` untouched, for any other field: the columns are then read one by one.
bool read_laid_out_position(std::string_view field, OutlinePosition& position) {
  if (field.size() < outline_field_pattern.size()) return false;
  constexpr std::size_t thousandths_digits = 3;  // the seconds column: whole seconds, ".", thousandths
  constexpr double thousandths_per_second = 1e3;
  unsigned any_other = 0;
  const auto whole = [&](FieldColumns columns) {
    return static_cast<double>(digits_value(field.data() + (columns.first - 1), columns.width, any_other));
  };
  const auto seconds = [&](FieldColumns columns) {
    const char* const at = field.data() + (columns.first - 1);
    const std::size_t whole_digits = columns.width - thousandths_digits - 1;
    any_other |= at[whole_digits] != '.' ? 1u : 0u;
    const std::uint64_t thousandths = digits_value(at, whole_digits, any_other) * 1000 +
                                      digits_value(at + whole_digits + 1, thousandths_digits, any_other);
    return static_cast<double>(thousandths) / thousandths_per_second;
  };
  const double latitude_degrees = whole(outline_latitude_degrees);
  const double latitude_minutes = whole(outline_latitude_minutes);
  const double latitude_seconds = seconds(outline_latitude_seconds);
  const double longitude_degrees = whole(outline_longitude_degrees);
  const double longitude_minutes = whole(outline_longitude_minutes);
  const double longitude_seconds = seconds(outline_longitude_seconds);
  if (any_other != 0) return false;
  position.latitude = dms_to_degrees(latitude_degrees, latitude_minutes, latitude_seconds);
  position.longitude = dms_to_degrees(longitude_degrees, longitude_minutes, longitude_seconds);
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
