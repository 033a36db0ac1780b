#pragma once
// plotmap's point-record line, a layout of its own (not the record line of record_line.h): its
// latitude fields lie one column and its longitude fields two columns further right, and it
// carries a feature code. Columns: identifier 1-5, latitude degrees 7-8, minutes 10-11, seconds
// 13-18, longitude degrees 21-23, minutes 25-26, seconds 28-33, feature code 36.

#include <string>
#include <string_view>

#include "records/field_columns.h"

namespace mapsheet::records {

// The feature code of a record whose outline is traced from the area-record file.
inline constexpr std::string_view area_feature_code = "A";

// Where a point-record line's fields stand, counted from its first character.
struct PointRecordColumns {
  struct Angle {
    FieldColumns degrees, minutes, seconds;
  };
  FieldColumns identifier;
  Angle latitude, longitude;
  FieldColumns feature_code;
};

inline constexpr PointRecordColumns point_record_columns{
    .identifier = {1, 5},
    .latitude = {{7, 2}, {10, 2}, {13, 6}},
    .longitude = {{21, 3}, {25, 2}, {28, 6}},
    .feature_code = {36, 1},
};

// Columns 1-33 of a point-record line as written (patterns of field_columns.h); the feature code
// follows in column 36, after two blanks.
inline constexpr std::string_view point_record_pattern = "????? 99 99 99.999  999 99 99.999";

// One point-record line taken apart by its columns.
struct PointRecord {
  std::string identifier;    // five characters, fewer when the line is shorter
  double latitude = 0;       // decimal degrees north
  double longitude = 0;      // decimal degrees west
  std::string feature_code;  // one character, or empty; "A" marks an area feature
};

// The record of a line read as a text field (leading blanks dropped). Each number is its column
// run read with the number rules (blanks inside skipped; no digits, or columns beyond the end of
// the line, give 0), summed by dms_to_degrees; a text past the end is empty. A number beyond a
// double raises 6.
PointRecord parse_point_record(std::string_view line);

// The point-record line (no line end) of an identifier, a position in decimal degrees (latitude
// north, longitude west) and a feature code: the identifier padded with blanks or cut to 5, the
// angle fields as a record line holds them (truncated to the thousandth), blanks between, and the
// code's first character in column 36; an empty code ends the line after column 33. Raises as
// split_dms does.
std::string format_point_record(std::string_view identifier, double latitude, double longitude,
                                std::string_view feature_code);

}  // namespace mapsheet::records
