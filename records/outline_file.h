#pragma once
// The lines of the outline file besides its outline lines (record_line.h): each outline opens with
// the identifier line (the feature's identifier alone) and ends with the end-of-data line "EOD".

#include <string>
#include <string_view>

namespace mapsheet::records {

// The line that ends each outline in the outline file.
inline constexpr std::string_view end_of_data_text = "EOD";

// The identifier line of a feature: exactly identifier_length characters, as in the point record
// (a shorter identifier padded with blanks, a longer one cut), so readers can match the two.
std::string format_identifier_line(std::string_view identifier);

// True when the field is the end of an outline: its first three characters are "EOD".
bool is_end_of_data(std::string_view field);

// True when the field's first five characters equal the identifier (both cut to 5 characters;
// a shorter field or identifier compares as it stands).
bool is_identifier_line(std::string_view field, std::string_view identifier);

// The part of a field compared with an identifier: its first five characters, fewer if shorter.
std::string_view identifier_of(std::string_view field);

}  // namespace mapsheet::records
