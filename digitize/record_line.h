#pragma once
// The record line shared by the point file and the outline file: 32 columns of identifier,
// latitude (degrees, minutes, seconds with thousandths, "N") and longitude (the same, "W").
// digitize writes it; plotmap reads outline lines back, after the leading blanks of columns 1-5
// were dropped by its field reader. Both sides use the layout written down here.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mapsheet::digitize {

inline constexpr std::size_t record_line_length = 32;
inline constexpr std::size_t record_identifier_columns = 5;  // columns 1-5
// Columns 1-5 of an outline line: no identifier there, only blanks.
inline constexpr std::string_view blank_identifier = "     ";
// The line that ends each outline in the outline file.
inline constexpr std::string_view end_of_data_text = "EOD";

// Decimal degrees split into whole degrees, whole minutes and seconds.
struct DmsParts {
  std::int16_t degrees = 0;
  std::int16_t minutes = 0;
  double seconds = 0;
};

// Splits decimal degrees (any sign; each part keeps the sign of the value) by truncation, with a
// carry of 60 seconds into the minutes and of 60 minutes into the degrees. Whole degrees beyond
// -32768..32767 raise 6 "Overflow"; a NaN raises 5 "Illegal function call".
DmsParts split_dms(double decimal_degrees);

// The carries of split_dms on raw parts: seconds of 60 or more give one more minute (60 seconds
// less), then minutes of 60 or more one more degree (60 minutes less). Raises 6 when the degrees
// leave the 16-bit range.
DmsParts carry_dms(DmsParts raw);

// The whole seconds and thousandths of seconds, both truncated toward zero (never rounded).
struct SecondsFields {
  std::int16_t whole = 0;
  std::int16_t thousandths = 0;
};

// The two seconds fields of `seconds` (59.9996 gives 59 and 999). Seconds beyond the 16-bit range
// raise 6; a NaN raises 5.
SecondsFields seconds_fields(double seconds);

// The last `width` characters of n's number text right-justified in 5 columns, with blanks (and
// nothing else) among the first four columns made "0": 7 gives "07" or "007", 123 in width 2 gives
// "23". A width outside 1..5 raises 5 "Illegal function call".
std::string digit_field(std::int16_t n, int width);

// The 32-character record line (no line end) for a feature identifier and a position in decimal
// degrees (latitude north, longitude west). The identifier fills columns 1-5: pass
// blank_identifier for an outline line; a shorter one is padded with blanks, a longer one cut to 5
// so every column stays where readers look for it. Raises as split_dms does.
std::string format_record_line(std::string_view identifier, double latitude, double longitude);

// --- Reading outline lines back ---------------------------------------------------------------
// A reader that takes an outline line as a text field loses the five leading blanks; the numbers
// then stand at these positions (column 1 is the first character of the field).

// A run of columns of the field, counted from 1.
struct FieldColumns {
  std::size_t first;
  std::size_t width;
};

inline constexpr FieldColumns outline_latitude_degrees{1, 2};
inline constexpr FieldColumns outline_latitude_minutes{4, 2};
inline constexpr FieldColumns outline_latitude_seconds{7, 6};  // with "." and thousandths
inline constexpr FieldColumns outline_longitude_degrees{14, 3};
inline constexpr FieldColumns outline_longitude_minutes{18, 2};
inline constexpr FieldColumns outline_longitude_seconds{21, 6};  // with "." and thousandths

// The columns of `field` that exist: columns past its end are left off, so a short field gives a
// shorter or empty text. Never fails.
std::string_view field_columns(std::string_view field, FieldColumns columns);

// A position in decimal degrees (latitude north, longitude west).
struct OutlinePosition {
  double latitude = 0;
  double longitude = 0;
};

// (minutes / 60 + seconds / 3600) + degrees, in that order, in double precision.
double dms_to_degrees(double degrees, double minutes, double seconds);

// The position of an outline line read as a text field (leading blanks dropped): each column run
// read with the number rules as a double (missing columns and text without digits give 0), then
// dms_to_degrees. Raises 6 "Overflow" only for a number beyond the double range.
OutlinePosition read_outline_position(std::string_view field);

// True when the field is the end of an outline: its first three characters are "EOD".
bool is_end_of_data(std::string_view field);

// True when the field's first five characters equal the identifier (both cut to 5 characters;
// a shorter field or identifier compares as it stands).
bool is_identifier_line(std::string_view field, std::string_view identifier);

}  // namespace mapsheet::digitize
