/*
 * Draws typed fields from a record file through the text layer's read_field, while Source counts
 * the line feeds handed out so that each field gets its line number.
 */
#include "gis/text_fields.h"

#include <variant>

#include "textio/failure.h"

namespace mapsheet::gis {

std::optional<char> TextFields::Source::next() {
  std::optional<char> c;
  if (put_back_char) {
    c = put_back_char;
    put_back_char.reset();
  } else {
    c = textio::next_text_char(reader);
  }
  if (c == '\n') ++line_feeds;
  return c;
}

void TextFields::Source::put_back(char c) {
  // Uncounted here because next() counts it again when it is handed out.
  if (c == '\n') --line_feeds;
  put_back_char = c;
}

TextFields::TextFields(const std::string& path) : source_(path) {}

template <typename T>
std::optional<T> TextFields::next_of(textio::ValueKind kind) {
  try {
    const long before = source_.line_feeds;
    T field = std::get<T>(textio::read_field(source_, kind));
    field_line_ = before + 1;
    return field;
  } catch (const textio::UntrappedFailure& failure) {
    // Only the end of the text becomes an empty result; field_line_ then keeps the previous
    // field's line.
    if (failure.code == textio::failure_codes::input_past_end) return std::nullopt;
    throw;
  }
}

std::optional<std::string> TextFields::next() { return next_of<std::string>(textio::ValueKind::text); }

std::optional<double> TextFields::next_number() { return next_of<double>(textio::ValueKind::double_); }

}  // namespace mapsheet::gis
