// Reading numbers from text: scan_number, try_scan_number and the parse_* forms.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

#include "textio/failure.h"
#include "textio/number_text.h"

namespace mapsheet::textio {
namespace {

// Significant digits kept for the binary conversion. 767 decide the rounding of any double; the
// dropped rest only matters as "something non-zero followed", kept as one sticky digit.
constexpr std::size_t kept_digits = 780;
// Beyond this an exponent only says "far too large" or "far too small".
constexpr std::int64_t exponent_limit = 100000;
constexpr std::uint32_t largest_16_bit_pattern = 0xffff;
constexpr std::uint32_t first_negative_pattern = 0x8000;
constexpr std::uint32_t patterns_in_16_bits = 0x10000;
// Whole numbers up to 2^53 (2^24) are exact as doubles (singles), as are the powers of ten up
// to 10^22 (10^10): one multiplication or division of the two is then correctly rounded.
constexpr std::uint64_t exact_double_whole = std::uint64_t{1} << 53;
constexpr int exact_double_power = 22;
constexpr std::uint64_t exact_single_whole = std::uint64_t{1} << 24;
constexpr int exact_single_power = 10;
constexpr int integer_kind_digits = 5;  // 32768 has five

constexpr std::array<double, exact_double_power + 1> double_powers_of_ten = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::array<float, exact_single_power + 1> single_powers_of_ten = {
    1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

bool is_skipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_terminator(char c) { return c == '%' || c == '#' || c == '!'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A decimal number as read: digits[0..count) without leading zeros, x 10^exponent.
struct DecimalText {
  bool negative = false;
  std::array<char, kept_digits + 1> digits;  // only [0, count) is ever read; left uninitialised for speed
  std::size_t count = 0;
  bool sticky = false;         // non-zero digits were dropped after the kept ones
  std::uint64_t leading = 0;   // the first (up to 19) digits as a whole number
  std::int64_t exponent = 0;
};

struct Reader {
  std::string_view text;
  std::size_t at = 0;

  void skip() {
    while (at < text.size() && is_skipped(text[at])) ++at;
  }
  // The next character after skipped ones, or '\0' at the end.
  char peek() {
    skip();
    return at < text.size() ? text[at] : '\0';
  }
};

// Reads digits, one point and an exponent; leaves the reader after the last character taken.
DecimalText read_decimal(Reader& reader) {
  DecimalText number;
  char c = reader.peek();
  if (c == '+' || c == '-') {
    number.negative = c == '-';
    ++reader.at;
  }
  bool seen_digit = false;
  bool seen_point = false;
  for (c = reader.peek(); is_digit(c) || (c == '.' && !seen_point); c = reader.peek()) {
    ++reader.at;
    if (c == '.') {
      seen_point = true;
      continue;
    }
    seen_digit = true;
    if (c == '0' && number.count == 0) {
      if (seen_point) --number.exponent;
      continue;
    }
    if (number.count < kept_digits) {
      number.digits[number.count++] = c;
      if (number.count <= 19) number.leading = number.leading * 10 + static_cast<std::uint64_t>(c - '0');
      if (seen_point) --number.exponent;
    } else {
      if (!seen_point) ++number.exponent;
      if (c != '0') number.sticky = true;
    }
  }
  if (seen_digit && (upper(c) == 'E' || upper(c) == 'D')) {
    ++reader.at;
    c = reader.peek();
    bool negative_exponent = false;
    if (c == '+' || c == '-') {
      negative_exponent = c == '-';
      ++reader.at;
    }
    std::int64_t written = 0;
    for (c = reader.peek(); is_digit(c); c = reader.peek()) {
      ++reader.at;
      if (written < exponent_limit) written = written * 10 + (c - '0');
    }
    number.exponent += negative_exponent ? -written : written;
  }
  return number;
}

// &H hexadecimal, &O or & octal: a 16-bit pattern; no value beyond 16 bits.
std::optional<std::int16_t> read_radix(Reader& reader) {
  ++reader.at;  // the ampersand
  unsigned radix = 8;
  const char marker = upper(reader.peek());
  if (marker == 'H' || marker == 'O') {
    radix = marker == 'H' ? 16 : 8;
    ++reader.at;
  }
  std::uint32_t pattern = 0;
  for (;;) {
    const char c = upper(reader.peek());
    unsigned digit = 0;
    if (is_digit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      break;
    }
    if (digit >= radix) break;
    ++reader.at;
    if (pattern <= largest_16_bit_pattern) pattern = pattern * radix + digit;
  }
  if (pattern > largest_16_bit_pattern) return std::nullopt;
  const int value = pattern >= first_negative_pattern ? static_cast<int>(pattern) - static_cast<int>(patterns_in_16_bits)
                                                      : static_cast<int>(pattern);
  return static_cast<std::int16_t>(value);
}

// Rounded from the decimal digits themselves, halves away from zero, so that no binary
// rounding can move a value across a half.
std::optional<std::int16_t> to_integer_kind(const DecimalText& number) {
  if (number.count == 0) return std::int16_t{0};
  const std::int64_t whole_digits = static_cast<std::int64_t>(number.count) + number.exponent;
  if (whole_digits > integer_kind_digits) return std::nullopt;
  std::int64_t magnitude = 0;
  for (std::int64_t i = 0; i < whole_digits; ++i) {
    magnitude = magnitude * 10 + (i < static_cast<std::int64_t>(number.count) ? number.digits[static_cast<std::size_t>(i)] - '0' : 0);
  }
  if (whole_digits >= 0 && whole_digits < static_cast<std::int64_t>(number.count) &&
      number.digits[static_cast<std::size_t>(whole_digits)] >= '5') {
    ++magnitude;
  }
  const std::int64_t value = number.negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(value);
}

// The nearest value of type T by std::from_chars on the cleaned text "digits e exponent".
template <typename T>
std::optional<T> convert_by_from_chars(const DecimalText& number) {
  std::array<char, kept_digits + 32> text;
  std::size_t length = number.count;
  std::copy_n(number.digits.begin(), number.count, text.begin());
  std::int64_t exponent = number.exponent;
  if (number.sticky) {
    text[length++] = '1';
    --exponent;
  }
  text[length++] = 'e';
  const auto written = std::to_chars(text.data() + length, text.data() + text.size(), exponent);
  T value{};
  const auto read = std::from_chars(text.data(), written.ptr, value);
  if (read.ec == std::errc::result_out_of_range) {
    // Out of range either way: at least 1 is beyond the kind, anything smaller is too small to hold.
    if (static_cast<std::int64_t>(number.count) + number.exponent > 0) return std::nullopt;
    return T{0};
  }
  return number.negative ? -value : value;
}

std::optional<double> to_double_kind(const DecimalText& number) {
  if (number.count == 0) return 0.0;
  if (number.count <= 19 && !number.sticky && number.leading <= exact_double_whole &&
      number.exponent >= -exact_double_power && number.exponent <= exact_double_power) {
    const double whole = static_cast<double>(number.leading);
    const double value = number.exponent >= 0 ? whole * double_powers_of_ten[static_cast<std::size_t>(number.exponent)]
                                              : whole / double_powers_of_ten[static_cast<std::size_t>(-number.exponent)];
    return number.negative ? -value : value;
  }
  return convert_by_from_chars<double>(number);
}

std::optional<float> to_single_kind(const DecimalText& number) {
  if (number.count == 0) return 0.0f;
  if (number.count <= 19 && !number.sticky && number.leading <= exact_single_whole &&
      number.exponent >= -exact_single_power && number.exponent <= exact_single_power) {
    const float whole = static_cast<float>(number.leading);
    const float value = number.exponent >= 0 ? whole * single_powers_of_ten[static_cast<std::size_t>(number.exponent)]
                                             : whole / single_powers_of_ten[static_cast<std::size_t>(-number.exponent)];
    return number.negative ? -value : value;
  }
  return convert_by_from_chars<float>(number);
}

std::optional<Value> to_kind(std::int16_t whole, ValueKind kind) {
  switch (kind) {
    case ValueKind::integer: return Value{whole};
    case ValueKind::single: return Value{static_cast<float>(whole)};
    default: return Value{static_cast<double>(whole)};
  }
}

std::optional<Value> to_kind(const DecimalText& number, ValueKind kind) {
  switch (kind) {
    case ValueKind::integer:
      if (auto value = to_integer_kind(number)) return Value{*value};
      return std::nullopt;
    case ValueKind::single:
      if (auto value = to_single_kind(number)) return Value{*value};
      return std::nullopt;
    default:
      if (auto value = to_double_kind(number)) return Value{*value};
      return std::nullopt;
  }
}

}  // namespace

std::optional<NumberScan> try_scan_number(std::string_view text, ValueKind kind) {
  // Performance-critical (every field of the record files): benchmark any change.
  if (kind == ValueKind::text) raise_failure(failure_codes::illegal_function_call);
  Reader reader{text};
  std::optional<Value> value;
  if (reader.peek() == '&') {
    const auto pattern = read_radix(reader);
    if (pattern) value = to_kind(*pattern, kind);
  } else {
    value = to_kind(read_decimal(reader), kind);
  }
  if (is_terminator(reader.peek())) ++reader.at;
  reader.skip();
  if (!value) return std::nullopt;
  return NumberScan{std::move(*value), reader.at};
}

NumberScan scan_number(std::string_view text, ValueKind kind) {
  auto scan = try_scan_number(text, kind);
  if (!scan) raise_failure(failure_codes::overflow);
  return std::move(*scan);
}

Value parse_number(std::string_view text, ValueKind kind) { return scan_number(text, kind).value; }

std::int16_t parse_integer(std::string_view text) { return std::get<std::int16_t>(parse_number(text, ValueKind::integer)); }

float parse_single(std::string_view text) { return std::get<float>(parse_number(text, ValueKind::single)); }

double parse_double(std::string_view text) { return std::get<double>(parse_number(text, ValueKind::double_)); }

}  // namespace mapsheet::textio
