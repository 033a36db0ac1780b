// Reading numbers from text: scan_number, try_scan_number and the parse_* forms.

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "textio/failure.h"
#include "textio/number_digit_run.h"
#include "textio/number_rounding.h"
#include "textio/number_text.h"

namespace mapsheet::textio {
namespace {

// Significant digits handed to std::from_chars on the slow road. 767 decide the rounding of any
// double; the dropped rest only matters as "something non-zero followed", kept as one sticky digit.
constexpr std::size_t kept_digits = 780;
// Digits gathered into one 64-bit whole number while scanning.
constexpr int whole_number_digits = 19;
// Beyond this an exponent only says "far too large" or "far too small".
constexpr std::int64_t exponent_limit = 100000;
constexpr std::uint32_t largest_16_bit_pattern = 0xffff;
constexpr std::uint32_t first_negative_pattern = 0x8000;
constexpr std::int32_t patterns_in_16_bits = 0x10000;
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
constexpr auto whole_powers_of_ten = whole_powers<whole_number_digits + 1>(10);

bool is_skipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_terminator(char c) { return c == '%' || c == '#' || c == '!'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
unsigned digit_value(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; }

// Eight digit characters at once, for the long digit runs of coordinates (one 64-bit word,
// loaded little-endian): all are digits when every high nibble is 3 and stays 3 after adding 6;
// the value folds pairs, then fours, then eights with one multiplication each.
constexpr int digits_per_word = 8;
constexpr std::uint64_t ten_to_the_eighth = 100000000;
constexpr std::uint64_t eight_zeros = 0x3030303030303030;
bool are_eight_digits(std::uint64_t bytes) {
  return (((bytes & 0xF0F0F0F0F0F0F0F0) | (((bytes + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) ==
          0x3333333333333333);
}
std::uint64_t value_of_eight_digits(std::uint64_t bytes) {
  bytes -= eight_zeros;
  bytes = (bytes * 10) + (bytes >> 8);  // pairs
  return (((bytes & 0x000000FF000000FF) * 0x000F424000000064) +
          (((bytes >> 16) & 0x000000FF000000FF) * 0x0000271000000001)) >> 32;
}

const char* skip_blanks(const char* at, const char* end) {
  while (at != end && is_skipped(*at)) ++at;
  return at;
}

// A decimal number as scanned: all its significant digits x 10^exponent. The first (up to 19)
// significant digits are gathered in `leading`; the digits themselves stay in the text, in
// [digits_begin, digits_end) among blanks and the point, for the rare numbers that need them all.
struct DecimalNumber {
  bool negative = false;
  std::int64_t count = 0;  // significant digits (leading zeros not counted)
  std::uint64_t leading = 0;
  std::int64_t exponent = 0;
  const char* digits_begin = nullptr;
  const char* digits_end = nullptr;
};

// The number's value in the one requested kind, or out of range.
struct ScannedValue {
  bool in_range = true;
  std::int16_t integer = 0;
  float single = 0;
  double double_ = 0;
};

// Reads sign, digits with one point and an exponent from `at`; returns where it stopped.
const char* read_decimal(const char* at, const char* end, DecimalNumber& number) {
  at = skip_blanks(at, end);
  if (at != end && (*at == '+' || *at == '-')) {
    number.negative = *at == '-';
    at = skip_blanks(at + 1, end);
  }
  number.digits_begin = at;
  bool seen_digit = false;
  bool seen_point = false;
  while (at != end) {
    const unsigned digit = digit_value(*at);
    if (digit <= 9) {
      if constexpr (std::endian::native == std::endian::little) {
        if (number.count > 0 && number.count <= whole_number_digits - digits_per_word && end - at >= digits_per_word) {
          std::uint64_t bytes = 0;
          std::memcpy(&bytes, at, digits_per_word);
          if (are_eight_digits(bytes)) {
            number.leading = number.leading * ten_to_the_eighth + value_of_eight_digits(bytes);
            number.count += digits_per_word;
            if (seen_point) number.exponent -= digits_per_word;
            at += digits_per_word;
            continue;
          }
        }
      }
      seen_digit = true;
      if (number.count == 0 && digit == 0) {
        number.exponent -= seen_point;  // a leading zero only moves the point
      } else {
        if (number.count < whole_number_digits) number.leading = number.leading * 10 + digit;
        ++number.count;
        number.exponent -= seen_point;
      }
      ++at;
    } else if (*at == '.' && !seen_point) {
      seen_point = true;
      ++at;
    } else if (is_skipped(*at)) {
      ++at;
    } else {
      break;
    }
  }
  number.digits_end = at;
  if (seen_digit && at != end && (upper(*at) == 'E' || upper(*at) == 'D')) {
    at = skip_blanks(at + 1, end);
    bool negative_exponent = false;
    if (at != end && (*at == '+' || *at == '-')) {
      negative_exponent = *at == '-';
      ++at;
    }
    std::int64_t written = 0;
    for (at = skip_blanks(at, end); at != end; at = skip_blanks(at + 1, end)) {
      const unsigned digit = digit_value(*at);
      if (digit > 9) break;
      if (written < exponent_limit) written = written * 10 + digit;
    }
    number.exponent += negative_exponent ? -written : written;
  }
  return at;
}

// &H hexadecimal, &O or & octal from `at` (the ampersand): a 16-bit pattern; returns where it
// stopped, `in_range` false beyond 16 bits.
const char* read_radix(const char* at, const char* end, std::int16_t& value, bool& in_range) {
  at = skip_blanks(at + 1, end);
  unsigned radix = 8;
  if (at != end && (upper(*at) == 'H' || upper(*at) == 'O')) {
    radix = upper(*at) == 'H' ? 16 : 8;
    at = skip_blanks(at + 1, end);
  }
  std::uint32_t pattern = 0;
  for (; at != end; at = skip_blanks(at + 1, end)) {
    const char c = upper(*at);
    unsigned digit = radix;
    if (c >= '0' && c <= '9') digit = digit_value(c);
    if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    if (digit >= radix) break;
    if (pattern <= largest_16_bit_pattern) pattern = pattern * radix + digit;
  }
  in_range = pattern <= largest_16_bit_pattern;
  const auto whole = static_cast<std::int32_t>(pattern);
  value = static_cast<std::int16_t>(in_range && pattern >= first_negative_pattern ? whole - patterns_in_16_bits
                                                                                  : (in_range ? whole : 0));
  return at;
}

// Rounded from the decimal digits themselves, halves away from zero, so that no binary
// rounding can move a value across a half. Only the first six digits can matter.
std::optional<std::int16_t> integer_of(const DecimalNumber& number) {
  if (number.count == 0) return std::int16_t{0};
  const std::int64_t whole_digits = number.count + number.exponent;
  if (whole_digits > integer_kind_digits) return std::nullopt;
  if (whole_digits < 0) return std::int16_t{0};
  const int gathered = static_cast<int>(std::min<std::int64_t>(number.count, whole_number_digits));
  const int whole = static_cast<int>(whole_digits);
  std::int64_t magnitude = 0;
  if (gathered <= whole) {
    magnitude = static_cast<std::int64_t>(number.leading * whole_powers_of_ten[static_cast<std::size_t>(whole - gathered)]);
  } else {
    const std::uint64_t below = whole_powers_of_ten[static_cast<std::size_t>(gathered - whole - 1)];
    const std::uint64_t with_next_digit = number.leading / below;
    magnitude = static_cast<std::int64_t>(with_next_digit / 10 + (with_next_digit % 10 >= 5 ? 1 : 0));
  }
  const std::int64_t value = number.negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(value);
}

// The nearest value of type T by std::from_chars on the cleaned text "digits e exponent", the
// digits gathered again from the text.
template <typename T>
std::optional<T> convert_by_from_chars(const DecimalNumber& number) {
  std::array<char, kept_digits + 32> text;
  std::size_t length = 0;
  bool sticky = false;
  for (const char* at = number.digits_begin; at != number.digits_end; ++at) {
    const unsigned digit = digit_value(*at);
    if (digit > 9 || (length == 0 && digit == 0)) continue;
    if (length < kept_digits) {
      text[length++] = *at;
    } else if (digit != 0) {
      sticky = true;
    }
  }
  std::int64_t exponent = number.exponent + (number.count - static_cast<std::int64_t>(length));
  if (sticky) {
    text[length++] = '1';
    --exponent;
  }
  text[length++] = 'e';
  const auto written = std::to_chars(text.data() + length, text.data() + text.size(), exponent);
  T value{};
  const auto read = std::from_chars(text.data(), written.ptr, value);
  if (read.ec == std::errc::result_out_of_range) {
    // Out of range either way: at least 1 is beyond the kind, anything smaller is too small to hold.
    if (number.count + number.exponent > 0) return std::nullopt;
    return T{0};
  }
  return number.negative ? -value : value;
}

template <typename T, std::uint64_t exact_whole, std::size_t power_count>
std::optional<T> floating_of(const DecimalNumber& number, const std::array<T, power_count>& powers) {
  if (number.count == 0) return T{0};
  constexpr auto largest_power = static_cast<std::int64_t>(power_count - 1);
  if (number.count <= whole_number_digits && number.leading <= exact_whole && number.exponent >= -largest_power &&
      number.exponent <= largest_power) {
    const T whole = static_cast<T>(number.leading);
    const T value = number.exponent >= 0 ? whole * powers[static_cast<std::size_t>(number.exponent)]
                                         : whole / powers[static_cast<std::size_t>(-number.exponent)];
    return number.negative ? -value : value;
  }
  return convert_by_from_chars<T>(number);
}

bool continues_a_number(char c) {
  return digit_value(c) <= 9 || c == '.' || upper(c) == 'E' || upper(c) == 'D' || is_skipped(c);
}

// A single or double written as std::from_chars reads it (digits, one point, an E exponent, nothing
// skipped inside), the usual case, read by it directly: it rounds correctly, as the digit scan
// below does, so the value is the same. Gives the end of the number, or null when the text is not
// such a number (from `at`, after the sign) and the digit scan must read it.
template <typename T>
const char* read_plain(const char* at, const char* end, bool negative, T& value) {
  if (at == end || (digit_value(*at) > 9 && *at != '.')) return nullptr;
  const auto read = std::from_chars(at, end, value);
  if (read.ec != std::errc{}) return nullptr;  // out of range: the digit scan tells which way
  // Where the rules would read on (blanks then more of the number, a D exponent, an exponent
  // letter without digits), the digit scan decides.
  if (read.ptr != end && continues_a_number(*read.ptr)) {
    const char* after = skip_blanks(read.ptr, end);
    if (after == read.ptr || (after != end && continues_a_number(*after))) return nullptr;
  }
  if (value == 0) value = 0;  // zero is never negative
  else if (negative) value = -value;
  return read.ptr;
}

// From this many characters on, std::from_chars reads a number faster than the digit scan; shorter
// texts (record fields, answers) the digit scan reads faster.
constexpr std::ptrdiff_t long_number_text = 12;

const char* read_long_plain(const char* at, const char* end, bool negative, ValueKind kind, ScannedValue& scanned) {
  switch (kind) {
    case ValueKind::single: return read_plain(at, end, negative, scanned.single);
    case ValueKind::double_: return read_plain(at, end, negative, scanned.double_);
    default: return nullptr;
  }
}

// The whole scan: the value in `kind` and the characters taken.
ScannedValue scan(std::string_view text, ValueKind kind, std::size_t& length) {
  // Performance-critical (every number of the record and answers files): benchmark any change.
  if (kind == ValueKind::text) raise_failure(failure_codes::illegal_function_call);
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* at = skip_blanks(begin, end);
  ScannedValue scanned;
  if (kind == ValueKind::double_ && read_digit_run(at, end, scanned.double_)) {
    length = text.size();
    return scanned;
  }
  // The sign comes before the digits or the ampersand form alike.
  const char* after_sign = at;
  if (at != end && (*at == '+' || *at == '-')) after_sign = skip_blanks(at + 1, end);
  if (after_sign != end && *after_sign == '&') {
    std::int16_t pattern = 0;
    const bool negative = *at == '-';
    at = read_radix(after_sign, end, pattern, scanned.in_range);
    const std::int32_t value = negative ? -std::int32_t{pattern} : std::int32_t{pattern};
    // Only -&H8000 (32768) leaves the 16 bits, and only for the integer kind.
    if (kind == ValueKind::integer && value > std::numeric_limits<std::int16_t>::max()) scanned.in_range = false;
    scanned.integer = scanned.in_range ? static_cast<std::int16_t>(value) : std::int16_t{0};
    scanned.single = static_cast<float>(value);
    scanned.double_ = value;
  } else if (const char* plain_end = end - after_sign >= long_number_text ? read_long_plain(after_sign, end, *at == '-', kind, scanned)
                                                                         : nullptr) {
    at = plain_end;
  } else {
    DecimalNumber number;
    at = read_decimal(at, end, number);
    switch (kind) {
      case ValueKind::integer: {
        const auto value = integer_of(number);
        scanned.in_range = value.has_value();
        scanned.integer = value.value_or(0);
        break;
      }
      case ValueKind::single: {
        const auto value = floating_of<float, exact_single_whole>(number, single_powers_of_ten);
        scanned.in_range = value.has_value();
        scanned.single = value.value_or(0);
        break;
      }
      default: {
        const auto value = floating_of<double, exact_double_whole>(number, double_powers_of_ten);
        scanned.in_range = value.has_value();
        scanned.double_ = value.value_or(0);
        break;
      }
    }
  }
  at = skip_blanks(at, end);
  if (at != end && is_terminator(*at)) at = skip_blanks(at + 1, end);
  length = static_cast<std::size_t>(at - begin);
  return scanned;
}

Value value_of(const ScannedValue& scanned, ValueKind kind) {
  switch (kind) {
    case ValueKind::integer: return Value{scanned.integer};
    case ValueKind::single: return Value{scanned.single};
    default: return Value{scanned.double_};
  }
}

// The value of the kind; beyond it raises 6.
ScannedValue scan_in_range(std::string_view text, ValueKind kind) {
  std::size_t length = 0;
  const ScannedValue scanned = scan(text, kind, length);
  if (!scanned.in_range) raise_failure(failure_codes::overflow);
  return scanned;
}

}  // namespace

std::optional<NumberScan> try_scan_number(std::string_view text, ValueKind kind) {
  std::size_t length = 0;
  const ScannedValue scanned = scan(text, kind, length);
  if (!scanned.in_range) return std::nullopt;
  return NumberScan{value_of(scanned, kind), length};
}

NumberScan scan_number(std::string_view text, ValueKind kind) {
  std::optional<NumberScan> scanned = try_scan_number(text, kind);
  if (!scanned) raise_failure(failure_codes::overflow);
  return std::move(*scanned);
}

Value parse_number(std::string_view text, ValueKind kind) { return value_of(scan_in_range(text, kind), kind); }

std::int16_t parse_integer(std::string_view text) { return scan_in_range(text, ValueKind::integer).integer; }

float parse_single(std::string_view text) { return scan_in_range(text, ValueKind::single).single; }

double parse_double(std::string_view text) {
  // The record columns come here, six for every position: their short runs skip the general scan.
  const char* const end = text.data() + text.size();
  double value = 0;
  if (read_digit_run(skip_blanks(text.data(), end), end, value)) return value;
  return scan_in_range(text, ValueKind::double_).double_;
}

}  // namespace mapsheet::textio
