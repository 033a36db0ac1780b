#pragma once
// The ASCII report layouts of serial tablets: the presets of the common layouts and a layout given
// field by field, and the reading of one report line in a layout.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace mapsheet::bridge {

enum class Field { key, x, y };
enum class LineEnd { cr, lf };  // what ends a report; the other of CR and LF is ignored

// One layout: the order of its three fields, what stands between them, its line end, the most
// digits of a count, the tablet's units per inch, and what each key code means (a key of digitize's,
// or no key pressed: a report of motion alone). Key codes not in `keys` are refused.
struct SerialLayout {
  std::string name;
  std::array<Field, 3> order{Field::x, Field::y, Field::key};
  std::string separator = ",";  // empty: fixed-width fields (the key one character, counts count_width)
  LineEnd line_end = LineEnd::cr;
  int count_width = 5;
  double units_per_inch = 1000;
  std::map<char, std::optional<char>> keys;
};

// The layout of a preset ("gtco", "bitpad", "summa", "calcomp"), or of "fields" (the defaults a
// field-by-field layout starts from: X,Y,K with comma, CR, five digits, 1000 per inch, keys 0-9
// and A-F as themselves). No value for another name.
std::optional<SerialLayout> layout_named(std::string_view name);
// The names layout_named knows, for messages: "gtco, bitpad, summa, calcomp, fields".
std::string_view layout_names();

// Parses an order ("XYK", "KXY" ...): each of K, X and Y once. No value otherwise.
std::optional<std::array<Field, 3>> parse_field_order(std::string_view text);
// Parses a key mapping "CODE=KEY" (one character each, or KEY "none") into `layout`. False when
// the text is no such mapping.
bool add_key_code(SerialLayout& layout, std::string_view mapping);

// One report line read in a layout: the key (none: no key pressed) and the counts in the tablet's
// own units.
struct SerialReading {
  std::optional<char> key;
  long x = 0;
  long y = 0;
};
// Reads `line` (without its line end). On a line that does not fit the layout, the reason, naming
// the setting to change ("X count \"123456\" has 6 digits, more than the layout's 5 (--count-width)").
std::variant<SerialReading, std::string> read_report_line(const SerialLayout& layout, std::string_view line);

// Gathers the bytes of a serial line into report lines by the layout's line end. A line longer
// than longest_line without its end is dropped whole and flagged.
class LineGatherer {
 public:
  static constexpr std::size_t longest_line = 80;
  explicit LineGatherer(LineEnd end) : end_(end) {}
  // Takes one byte; true when it ended a line, which line() then holds (overlong() tells whether
  // it was cut for its length instead).
  bool take(char byte);
  const std::string& line() const { return line_; }
  bool overlong() const { return overlong_; }
  // The bytes of an unfinished line (a device that vanished mid-report leaves them).
  std::size_t pending() const { return building_.size(); }

 private:
  LineEnd end_;
  std::string building_;
  std::string line_;
  bool overlong_ = false;
  bool skipping_ = false;  // inside an overlong line, until its end
};

}  // namespace mapsheet::bridge
