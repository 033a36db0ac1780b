#include "records/outline_file.h"

#include "records/record_line.h"

namespace mapsheet::records {

std::string format_identifier_line(std::string_view identifier) { return identifier_field(identifier); }

bool is_end_of_data(std::string_view field) { return field.substr(0, end_of_data_text.size()) == end_of_data_text; }

bool is_identifier_line(std::string_view field, std::string_view identifier) {
  return identifier_of(field) == identifier_of(identifier);
}

std::string_view identifier_of(std::string_view field) { return field.substr(0, identifier_length); }

}  // namespace mapsheet::records
