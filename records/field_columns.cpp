#include "records/field_columns.h"

#include "textio/number_text.h"

namespace mapsheet::records {

std::string_view field_columns(std::string_view field, FieldColumns columns) {
  if (columns.first < 1 || columns.first > field.size()) return {};
  return field.substr(columns.first - 1, columns.width);
}

double column_number(std::string_view field, FieldColumns columns) {
  return textio::parse_double(field_columns(field, columns));
}

}  // namespace mapsheet::records
