#include "textio/field_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "textio/failure.h"
#include "textio/number_text.h"
#include "textio/text_file.h"

namespace mapsheet::textio {
namespace {

constexpr char blank = ' ';
constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char comma = ',';
constexpr char quote = '"';

// NUL carries no meaning in any input.
std::optional<char> take(CharSource& source) {
  for (;;) {
    auto c = source.next();
    if (!c || *c != '\0') return c;
  }
}

// After a CR that ended a field or line: a disk file's line feed belongs to that line end.
void finish_line_end(CharSource& source) {
  if (source.is_serial()) return;
  auto c = take(source);
  if (c && *c != lf) source.put_back(*c);
}

// Skips blanks; returns the first other character, or none at the end of the file.
std::optional<char> skip_blanks(CharSource& source) {
  auto c = take(source);
  while (c && *c == blank) c = take(source);
  return c;
}

// After a field that a blank or a closing quote ended: blanks, then one comma or one line end.
void finish_after_blank(CharSource& source) {
  auto c = skip_blanks(source);
  if (!c) return;
  if (*c == comma) return;
  if (*c == cr) {
    finish_line_end(source);
    return;
  }
  source.put_back(*c);
}

std::string collect_number_field(CharSource& source, char first) {
  std::string text;
  bool after_lf = false;
  std::optional<char> c = first;
  while (c) {
    if (*c == comma) return text;
    if (*c == blank) {
      finish_after_blank(source);
      return text;
    }
    if (*c == cr && !after_lf) {
      finish_line_end(source);
      return text;
    }
    text.push_back(*c);
    after_lf = *c == lf;
    if (text.size() == max_field_length) return text;
    c = take(source);
  }
  return text;
}

std::string_view trimmed(std::string_view field) {
  auto start = field.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  auto end = field.find_last_not_of(blank);
  return field.substr(start, end + 1 - start);
}

// Characters that a line read in place must not hold: each has a rule of its own in the character
// reader (a comma ends the field, NUL is skipped, the end mark ends the text, a line feed is dropped
// and keeps a CR after it in the field).
constexpr std::array<bool, 256> character_rule_table = [] {
  std::array<bool, 256> table{};
  for (const char c : {comma, '\0', end_mark, lf}) table[static_cast<unsigned char>(c)] = true;
  return table;
}();
bool needs_character_rules(char c) { return character_rule_table[static_cast<unsigned char>(c)]; }

// A disk file's usual text field, read straight from the source's buffer: blanks, then a line that
// does not start with a quote, holds none of the characters above, is shorter than a field's limit
// and ends in CR LF within what is buffered. Gives the same text as the character rules, or false
// (nothing taken) for the character rules to read the field.
bool read_text_field_in_place(CharSource& source, std::string& field) {
  const std::string_view held = source.buffered();
  const std::size_t start = held.find_first_not_of(blank);
  if (start == std::string_view::npos || held[start] == quote) return false;
  const char* const begin = held.data() + start;
  const auto* const line_end = static_cast<const char*>(std::memchr(begin, cr, held.size() - start));
  if (!line_end) return false;
  const auto length = static_cast<std::size_t>(line_end - begin);
  const std::size_t taken = start + length + 2;  // the blanks, the line, CR and LF
  if (length >= max_field_length || taken > held.size() || line_end[1] != lf) return false;
  if (std::any_of(begin, line_end, needs_character_rules)) return false;
  field.assign(trimmed({begin, length}));
  source.take_buffered(taken);
  return true;
}

std::string collect_text_field(CharSource& source, char first) {
  std::string text;
  std::optional<char> c = first;
  if (*c == quote) {
    // Quoted: everything to the closing quote, line ends and commas included. The quotes let a
    // field hold commas and line ends; its outer blanks go as in a plain field.
    for (c = take(source); c && *c != quote; c = take(source)) {
      text.push_back(*c);
      if (text.size() == max_quoted_length) return std::string(trimmed(text));
    }
    if (c) finish_after_blank(source);
    return std::string(trimmed(text));
  }
  while (c) {
    if (*c == comma) break;
    if (*c == cr) {
      finish_line_end(source);
      break;
    }
    if (*c != lf) {
      text.push_back(*c);
      if (text.size() == max_field_length) break;
    }
    c = take(source);
  }
  return std::string(trimmed(text));
}

}  // namespace

Value read_field(CharSource& source, ValueKind kind) {
  if (kind == ValueKind::text) {
    std::string field;
    read_text_field(source, field);
    return field;
  }
  auto first = skip_blanks(source);
  if (!first) raise_failure(failure_codes::input_past_end);
  return parse_number(collect_number_field(source, *first), kind);
}

void read_text_field(CharSource& source, std::string& field) {
  // Performance-critical (every line of the record files): benchmark any change.
  if (!source.is_serial() && read_text_field_in_place(source, field)) return;
  auto first = skip_blanks(source);
  if (!first) raise_failure(failure_codes::input_past_end);
  field = collect_text_field(source, *first);
}

std::string read_source_line(CharSource& source) {
  auto c = take(source);
  if (!c) raise_failure(failure_codes::input_past_end);
  std::string line;
  bool after_lf = false;
  for (; c; c = take(source)) {
    if (*c == cr && !after_lf) {
      finish_line_end(source);
      break;
    }
    line.push_back(*c);
    after_lf = *c == lf;
    if (line.size() == max_line_length) break;
  }
  return line;
}

}  // namespace mapsheet::textio
