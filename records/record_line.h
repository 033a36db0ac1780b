#pragma once
// The record line shared by the point file and the outline file: 32 columns of identifier,
// latitude (degrees, minutes, seconds with thousandths, "N") and longitude (the same, "W").
// digitize writes it; plotmap and the GIS driver read outline lines back, after the leading blanks
// of columns 1-5 were dropped by the field reader. Every side uses the layout written down here.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/field_columns.h"

namespace mapsheet::records {

inline constexpr std::size_t record_line_length = 32;
// The identifier of a feature: columns 1-5 of a record line and of a point-record line, the whole
// identifier line of the outline file, the keys read at the start of a feature.
inline constexpr std::size_t identifier_length = 5;
// Columns 1-5 of an outline line: no identifier there, only blanks.
inline constexpr std::string_view blank_identifier = "     ";
inline constexpr std::size_t latitude_degrees_width = 2;
inline constexpr std::size_t longitude_degrees_width = 3;

// Columns 1-5 of a record line for a feature identifier: a shorter one padded with blanks, a longer
// one cut to 5, so every column after it stays where readers look for it.
std::string identifier_field(std::string_view identifier);

// The last `width` characters of n's number text right-justified in 5 columns, with blanks (and
// nothing else) among the first four columns made "0": 7 gives "07" or "007", 123 in width 2 gives
// "23". A width outside 1..5 raises 5 "Illegal function call".
std::string digit_field(std::int16_t n, int width);

// Appends the angle fields of a position in decimal degrees to `line`: whole degrees in a field of
// `degrees_width` digits, " ", minutes (2), " ", whole seconds (2), ".", thousandths (3), each part
// truncated (split_dms, seconds_fields). Raises as split_dms does.
void append_angle_fields(std::string& line, double decimal_degrees, std::size_t degrees_width);

// The 32-character record line (no line end) for a feature identifier and a position in decimal
// degrees (latitude north, longitude west). The identifier fills columns 1-5: pass
// blank_identifier for an outline line; a shorter one is padded with blanks, a longer one cut to 5
// so every column stays where readers look for it. Raises as split_dms does.
std::string format_record_line(std::string_view identifier, double latitude, double longitude);

// --- Reading outline lines back ---------------------------------------------------------------
// A reader that takes an outline line as a text field loses the five leading blanks; the numbers
// then stand at these positions (column 1 is the first character of the field).

inline constexpr FieldColumns outline_latitude_degrees{1, 2};
inline constexpr FieldColumns outline_latitude_minutes{4, 2};
inline constexpr FieldColumns outline_latitude_seconds{7, 6};  // with "." and thousandths
inline constexpr FieldColumns outline_longitude_degrees{14, 3};
inline constexpr FieldColumns outline_longitude_minutes{18, 2};
inline constexpr FieldColumns outline_longitude_seconds{21, 6};  // with "." and thousandths
// An outline line read as a field, and a whole record line, as digitize writes them (patterns of
// field_columns.h).
inline constexpr std::string_view outline_field_pattern = "99 99 99.999N999 99 99.999W";
inline constexpr std::string_view record_line_pattern = "?????99 99 99.999N999 99 99.999W";

// A position in decimal degrees (latitude north, longitude west).
struct OutlinePosition {
  double latitude = 0;
  double longitude = 0;
};

// The position of an outline line read as a text field (leading blanks dropped): each column run
// read with the number rules as a double (missing columns and text without digits give 0), then
// dms_to_degrees. Raises 6 "Overflow" only for a number beyond the double range.
OutlinePosition read_outline_position(std::string_view field);

}  // namespace mapsheet::records
