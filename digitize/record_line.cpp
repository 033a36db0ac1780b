/*
 * Turns decimal degrees into fixed-column degree, minute and second text, and turns such text back
 * into degrees. On the way out, format_record_line lays down the identifier and then two
 * positions, each split by split_dms, cut into fields and zero-padded. On the way back,
 * read_outline_position slices column runs, parses them and recombines them with dms_to_degrees.
 * The functions share no state; what ties the two directions together is the column layout, so a
 * changed field width must be matched by the column constants used for reading.
 */
#include "digitize/record_line.h"

#include <cmath>
#include <limits>

#include "textio/failure.h"
#include "textio/number_text.h"

namespace mapsheet::digitize {
namespace {

constexpr double minutes_per_degree = 60;
constexpr double seconds_per_minute = 60;
constexpr double seconds_per_degree = 3600;
constexpr double thousandths_per_second = 1000;
constexpr int digit_field_room = 5;  // the field the number text is right-justified in
constexpr std::size_t latitude_degrees_width = 2;
constexpr std::size_t longitude_degrees_width = 3;
constexpr std::size_t end_of_data_compared = 3;

// A value truncated toward zero into a 16-bit integer, as the record fields are held.
std::int16_t truncate_to_integer(double value) {
  // NaN compares false with both limits below, so without this test it would reach the cast, whose
  // result is then undefined.
  if (std::isnan(value)) textio::raise_failure(textio::failure_codes::illegal_function_call);
  const double whole = std::trunc(value);
  // The range is tested after truncation, so 32767.9 passes as 32767 while 32768 fails.
  if (whole < std::numeric_limits<std::int16_t>::min() || whole > std::numeric_limits<std::int16_t>::max())
    textio::raise_failure(textio::failure_codes::overflow);
  return static_cast<std::int16_t>(whole);
}

void append_digit_field(std::string& line, std::int16_t n, int width) { line += digit_field(n, width); }

// Latitude and longitude differ only in the width of their degrees field.
void append_position(std::string& line, double decimal_degrees, int degrees_width, char hemisphere) {
  const DmsParts parts = split_dms(decimal_degrees);
  const SecondsFields seconds = seconds_fields(parts.seconds);
  append_digit_field(line, parts.degrees, degrees_width);
  line += ' ';
  append_digit_field(line, parts.minutes, 2);
  line += ' ';
  append_digit_field(line, seconds.whole, 2);
  line += '.';
  append_digit_field(line, seconds.thousandths, 3);
  line += hemisphere;
}

}  // namespace

DmsParts split_dms(double decimal_degrees) {
  DmsParts parts;
  parts.degrees = truncate_to_integer(decimal_degrees);
  // For 120.125 the fraction 0.125 gives 7.5 minutes; 7 are kept, and the remaining 0.5 gives 30
  // seconds.
  double fraction = decimal_degrees - parts.degrees;
  parts.minutes = truncate_to_integer(fraction * minutes_per_degree);
  fraction = fraction * minutes_per_degree - parts.minutes;
  parts.seconds = fraction * seconds_per_minute;
  return carry_dms(parts);
}

DmsParts carry_dms(DmsParts parts) {
  // A guard for products that round up to a whole 60 although their fraction was below one.
  if (parts.seconds >= seconds_per_minute) {
    // Seconds carry first because this step can itself bring the minutes to 60: 10 59 60.0 becomes
    // 10 60 0, then 11 0 0.
    parts.minutes = static_cast<std::int16_t>(parts.minutes + 1);
    parts.seconds = parts.seconds - seconds_per_minute;
  }
  if (parts.minutes >= minutes_per_degree) {
    // Added as a double and range-checked, so 32767 plus one raises overflow instead of wrapping.
    parts.degrees = truncate_to_integer(static_cast<double>(parts.degrees) + 1);
    parts.minutes = static_cast<std::int16_t>(parts.minutes - minutes_per_degree);
  }
  return parts;
}

SecondsFields seconds_fields(double seconds) {
  SecondsFields fields;
  fields.whole = truncate_to_integer(seconds);
  // Truncated, never rounded: 59.9996 seconds stay 59.999 and do not become the next minute.
  fields.thousandths = truncate_to_integer(seconds * thousandths_per_second - fields.whole * thousandths_per_second);
  return fields;
}

std::string digit_field(std::int16_t n, int width) {
  // Must come before the final substr, where a width of 6 would wrap the start position.
  if (width < 1 || width > digit_field_room) textio::raise_failure(textio::failure_codes::illegal_function_call);
  const std::string text = textio::number_text(n);  // at most 6 characters: "-32768"
  std::string field(digit_field_room, ' ');
  // A six-character text such as "-32768" loses its sign here.
  if (text.size() >= field.size())
    field = text.substr(text.size() - field.size());
  else
    field.replace(field.size() - text.size(), text.size(), text);
  // The last column is skipped, as it holds a digit. The minus sign stays: -5 becomes "000-5", so
  // width 3 gives "0-5".
  for (int i = 0; i < digit_field_room - 1; ++i)
    if (field[i] == ' ') field[i] = '0';
  return field.substr(field.size() - static_cast<std::size_t>(width));
}

std::string format_record_line(std::string_view identifier, double latitude, double longitude) {
  std::string line;
  line.reserve(record_line_length);
  line.append(identifier.substr(0, record_identifier_columns));
  line.resize(record_identifier_columns, ' ');
  // 5 identifier columns, 13 for latitude and 14 for longitude make the 32.
  append_position(line, latitude, latitude_degrees_width, 'N');
  append_position(line, longitude, longitude_degrees_width, 'W');
  return line;
}

std::string_view field_columns(std::string_view field, FieldColumns columns) {
  // Column 0 would wrap around in the subtraction below, and a start well past the end would make
  // substr throw.
  if (columns.first < 1 || columns.first > field.size()) return {};
  return field.substr(columns.first - 1, columns.width);
}

double dms_to_degrees(double degrees, double minutes, double seconds) {
  return (minutes / minutes_per_degree + seconds / seconds_per_degree) + degrees;
}

OutlinePosition read_outline_position(std::string_view field) {
  auto number = [field](FieldColumns columns) { return textio::parse_double(field_columns(field, columns)); };
  OutlinePosition position;
  position.latitude = dms_to_degrees(number(outline_latitude_degrees), number(outline_latitude_minutes),
                                     number(outline_latitude_seconds));
  position.longitude = dms_to_degrees(number(outline_longitude_degrees), number(outline_longitude_minutes),
                                      number(outline_longitude_seconds));
  return position;
}

// A field shorter than three characters is compared whole, so "EO" is no match.
bool is_end_of_data(std::string_view field) { return field.substr(0, end_of_data_compared) == end_of_data_text; }

bool is_identifier_line(std::string_view field, std::string_view identifier) {
  return field.substr(0, record_identifier_columns) == identifier.substr(0, record_identifier_columns);
}

}  // namespace mapsheet::digitize
