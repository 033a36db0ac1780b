#include "bridge/serial_layout.h"

#include <algorithm>
#include <vector>

namespace mapsheet::bridge {
namespace {

constexpr std::string_view hex_keys = "0123456789ABCDEF";

void keys_as_themselves(SerialLayout& layout, std::string_view codes) {
  for (char code : codes) layout.keys[code] = code;
}

SerialLayout base_layout(std::string name) {
  SerialLayout layout;
  layout.name = std::move(name);
  return layout;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f) {
      static constexpr char digits[] = "0123456789abcdef";
      out += "\\x";
      out += digits[byte >> 4];
      out += digits[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

char field_letter(Field field) { return field == Field::key ? 'K' : field == Field::x ? 'X' : 'Y'; }

// A count field: digits only, at most the layout's width.
std::variant<long, std::string> read_count(const SerialLayout& layout, Field field, std::string_view text) {
  const std::string name = std::string(1, field_letter(field)) + " count " + quoted(text);
  const std::string_view digits = trimmed(text);
  if (digits.empty()) return name + " is empty (--separator, --order)";
  if (digits.front() == '-' || digits.front() == '+')
    return name + " has a sign: the tablet sends relative positions; set it to absolute positions";
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return name + " is not a number (--format, --order, --separator; or the line's speed, parity and bits)";
  if (digits.size() > static_cast<std::size_t>(layout.count_width))
    return name + " has " + std::to_string(digits.size()) + " digits, more than the layout's " +
           std::to_string(layout.count_width) + " (set the tablet's resolution, or --count-width and --units-per-inch)";
  long value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

std::optional<SerialLayout> layout_named(std::string_view name) {
  if (name == "gtco") {
    // GTCO ASCII with the pushbutton included: XXXXX,YYYYY,B CR LF, the button a hex digit.
    SerialLayout layout = base_layout("gtco");
    layout.line_end = LineEnd::lf;
    keys_as_themselves(layout, hex_keys);
    return layout;
  }
  if (name == "bitpad") {
    // Bit Pad ASCII BCD: XXXX,YYYY,F CR (LF), F 0 with no button down and 9 out of proximity.
    SerialLayout layout = base_layout("bitpad");
    layout.count_width = 4;
    keys_as_themselves(layout, "12345678");
    layout.keys['0'] = std::nullopt;
    layout.keys['9'] = std::nullopt;
    return layout;
  }
  if (name == "summa") {
    // Summagraphics MM ASCII: XXXXX,YYYYY,F CR LF, F the flag character, 0 with no button down.
    SerialLayout layout = base_layout("summa");
    layout.line_end = LineEnd::lf;
    keys_as_themselves(layout, hex_keys.substr(1));
    layout.keys['0'] = std::nullopt;
    return layout;
  }
  if (name == "calcomp") {
    // CalComp 2000 ASCII: X,Y,T CR LF; T 0 with no key down, then 1-9 and :;<=>?@ for keys 0-9
    // and A-F (the key's number plus one, as a character from '0').
    SerialLayout layout = base_layout("calcomp");
    layout.line_end = LineEnd::lf;
    layout.count_width = 6;
    layout.keys['0'] = std::nullopt;
    for (std::size_t key = 0; key < hex_keys.size(); ++key) layout.keys[static_cast<char>('1' + key)] = hex_keys[key];
    return layout;
  }
  if (name == "fields") {
    SerialLayout layout = base_layout("fields");
    keys_as_themselves(layout, hex_keys);
    return layout;
  }
  return std::nullopt;
}

std::string_view layout_names() { return "gtco, bitpad, summa, calcomp, fields"; }

std::optional<std::array<Field, 3>> parse_field_order(std::string_view text) {
  if (text.size() != 3) return std::nullopt;
  std::array<Field, 3> order{};
  std::string left = "KXY";  // each field once
  for (std::size_t i = 0; i < 3; ++i) {
    const char letter = static_cast<char>(text[i] & ~0x20);  // either case
    const std::size_t at = left.find(letter);
    if (at == std::string::npos) return std::nullopt;
    left.erase(at, 1);
    order[i] = letter == 'K' ? Field::key : letter == 'X' ? Field::x : Field::y;
  }
  return order;
}

bool add_key_code(SerialLayout& layout, std::string_view mapping) {
  const std::size_t equals = mapping.find('=', 1);
  if (equals != 1) return false;
  const std::string_view key = mapping.substr(2);
  if (key == "none") {
    layout.keys[mapping[0]] = std::nullopt;
    return true;
  }
  if (key.size() != 1 || static_cast<unsigned char>(key[0]) < 0x20 || key[0] == 0x7f) return false;
  layout.keys[mapping[0]] = key[0];
  return true;
}

std::variant<SerialReading, std::string> read_report_line(const SerialLayout& layout, std::string_view line) {
  std::vector<std::string_view> fields;
  if (layout.separator.empty()) {
    const std::size_t expected = 1 + 2 * static_cast<std::size_t>(layout.count_width);
    if (line.size() != expected)
      return "the line has " + std::to_string(line.size()) + " characters, the layout " + std::to_string(expected) +
             " (--format, --count-width)";
    std::size_t at = 0;
    for (Field field : layout.order) {
      const std::size_t width = field == Field::key ? 1 : static_cast<std::size_t>(layout.count_width);
      fields.push_back(line.substr(at, width));
      at += width;
    }
  } else {
    std::size_t at = 0;
    for (;;) {
      const std::size_t next = line.find(layout.separator, at);
      fields.push_back(line.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
      if (next == std::string_view::npos) break;
      at = next + layout.separator.size();
    }
    if (fields.size() != 3)
      return std::to_string(fields.size()) + " fields between " + quoted(layout.separator) +
             " separators, the layout has 3 (--format, --separator)";
  }

  SerialReading reading;
  for (std::size_t i = 0; i < 3; ++i) {
    const Field field = layout.order[i];
    if (field == Field::key) {
      const std::string_view code = trimmed(fields[i]);
      if (code.size() != 1) return "key field " + quoted(fields[i]) + " is not one character (--format, --order)";
      const auto known = layout.keys.find(code[0]);
      if (known == layout.keys.end())
        return "key code " + quoted(code) + " is not one of the layout's (--key CODE=KEY adds it)";
      reading.key = known->second;
      continue;
    }
    auto count = read_count(layout, field, fields[i]);
    if (auto* why = std::get_if<std::string>(&count)) return *why;
    (field == Field::x ? reading.x : reading.y) = std::get<long>(count);
  }
  return reading;
}

bool LineGatherer::take(char byte) {
  const char end = end_ == LineEnd::cr ? '\r' : '\n';
  if (byte == end) {
    overlong_ = skipping_;
    line_.swap(building_);
    building_.clear();
    if (skipping_) line_.clear();
    skipping_ = false;
    return true;
  }
  if (byte == '\r' || byte == '\n') return false;  // the other half of a CR LF line end
  if (skipping_) return false;
  building_ += byte;
  if (building_.size() > longest_line) {
    skipping_ = true;
    building_.clear();
  }
  return false;
}

}  // namespace mapsheet::bridge
