/*
 * Walks once through a typed line from left to right, reading one value per requested kind and
 * checking for a comma or the line's end after it. The helpers share the position and move it past
 * what they read. The result starts as a mismatch, so a plain early return reports that.
 */
#include "textio/line_split.h"

#include <string>

#include "textio/number_text.h"

namespace mapsheet::textio {
namespace {

constexpr char separator = ',';
constexpr char quote = '"';

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void skip_blanks(std::string_view line, std::size_t& at) {
  while (at < line.size() && is_blank(line[at])) ++at;
}

std::string read_text(std::string_view line, std::size_t& at) {
  skip_blanks(line, at);
  if (at < line.size() && line[at] == quote) {
    // Without a closing quote the text runs to the end of the line; commas inside quotes do not
    // separate.
    std::size_t close = line.find(quote, at + 1);
    std::size_t end = close == std::string_view::npos ? line.size() : close;
    std::string text(line.substr(at + 1, end - at - 1));
    at = close == std::string_view::npos ? line.size() : close + 1;
    return text;
  }
  std::size_t end = line.find(separator, at);
  if (end == std::string_view::npos) end = line.size();
  std::string_view text = line.substr(at, end - at);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  at = end;
  return std::string(text);
}

}  // namespace

LineSplit split_typed_line(std::string_view line, std::span<const ValueKind> kinds) {
  LineSplit split;
  std::vector<Value> values;
  values.reserve(kinds.size());
  std::size_t at = 0;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] == ValueKind::text) {
      values.emplace_back(read_text(line, at));
    } else {
      // An empty scan result means overflow and wins over any surplus text further right.
      std::optional<NumberScan> scan = try_scan_number(line.substr(at), kinds[i]);
      if (!scan) {
        split.status = LineSplit::Status::overflow;
        return split;
      }
      values.push_back(std::move(scan->value));
      at += scan->length;
    }
    skip_blanks(line, at);
    bool last = i + 1 == kinds.size();
    // With two kinds, "1,2,3" stops at the second comma instead of the end, and "1" lacks its
    // comma.
    if (last ? at != line.size() : (at == line.size() || line[at] != separator)) return split;
    if (!last) ++at;
  }
  split.status = LineSplit::Status::fits;
  split.values = std::move(values);
  return split;
}

}  // namespace mapsheet::textio
