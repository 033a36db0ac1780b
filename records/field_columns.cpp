#include "records/field_columns.h"

#include "textio/number_text.h"

namespace mapsheet::records {

std::string_view field_columns(std::string_view field, FieldColumns columns) {
  if (columns.first < 1 || columns.first > field.size()) return {};
  return field.substr(columns.first - 1, columns.width);
}

double general_column_number(std::string_view field, FieldColumns columns) {
  return textio::parse_double(field_columns(field, columns));
}

std::size_t first_column_off_pattern(std::string_view field, std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (i >= field.size()) return i + 1;
    const char c = field[i];
    const bool follows = pattern[i] == '?' || (pattern[i] == '9' ? c >= '0' && c <= '9' : c == pattern[i]);
    if (!follows) return i + 1;
  }
  return 0;
}

}  // namespace mapsheet::records
