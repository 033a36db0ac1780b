// picture_text: a number written through a picture of "#", an optional "." and decimals.

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <string>

#include "textio/failure.h"
#include "textio/number_rounding.h"
#include "textio/number_text.h"

namespace mapsheet::textio {
namespace {

using Wide = unsigned __int128;

// A field that overflows by at most this many positions is written in full after "%"; a wider
// one switches to exponent form.
constexpr int full_overflow_positions = 4;
constexpr char overflow_mark = '%';
constexpr char picture_exponent_letter = 'D';  // pictures take doubles
// Decimals up to this count are rounded exactly at a tie; the system's one picture has 2.
constexpr int exact_tie_decimals = 27;

struct PictureField {
  std::size_t start;  // first character of the field
  std::size_t end;    // one past its last character
  int integer_positions;
  bool has_point;
  int decimals;
};

bool starts_field(std::string_view picture, std::size_t at) {
  return picture[at] == '#' || (picture[at] == '.' && at + 1 < picture.size() && picture[at + 1] == '#');
}

// The first field of the picture; start == picture.size() when there is none.
PictureField find_field(std::string_view picture) {
  PictureField field{picture.size(), picture.size(), 0, false, 0};
  std::size_t at = 0;
  while (at < picture.size() && !starts_field(picture, at)) ++at;
  if (at == picture.size()) return field;
  field.start = at;
  while (at < picture.size() && picture[at] == '#') {
    ++field.integer_positions;
    ++at;
  }
  if (at + 1 < picture.size() && picture[at] == '.' && picture[at + 1] == '#') {
    field.has_point = true;
    ++at;
    while (at < picture.size() && picture[at] == '#') {
      ++field.decimals;
      ++at;
    }
  }
  field.end = at;
  return field;
}

// |value| rounded to `decimals` places, halves away from zero, of its exact binary value:
// the integer digits ("0" below 1) and exactly `decimals` fraction digits.
struct FixedDigits {
  std::string whole;
  std::string fraction;
};

FixedDigits round_to_decimals(double magnitude, int decimals) {
  std::string text(static_cast<std::size_t>(decimals) + 320, '\0');
  const auto written = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                     std::chars_format::fixed, decimals);
  text.resize(static_cast<std::size_t>(written.ptr - text.data()));
  // std::to_chars rounds a tie to even. A tie means magnitude x 10^decimals ends in exactly one
  // half, which holds when the odd part m of the mantissa carries 2^-(decimals + 1); the value
  // away from zero is then (m x 5^decimals + 1) / 2 units of the last decimal.
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  const int biased = static_cast<int>(bits >> 52);
  int exponent = biased == 0 ? -1074 : biased - 1075;
  if (biased != 0) mantissa |= std::uint64_t{1} << 52;
  if (mantissa != 0 && decimals <= exact_tie_decimals) {
    const int zeros = std::countr_zero(mantissa);
    mantissa >>= zeros;
    exponent += zeros;
    if (exponent == -(decimals + 1)) {
      Wide units = Wide{mantissa};
      for (int i = 0; i < decimals; ++i) units *= 5;
      units = (units + 1) / 2;
      std::string digits;
      while (units != 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(units % 10)));
        units /= 10;
      }
      if (digits.size() <= static_cast<std::size_t>(decimals)) {
        digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
      }
      const std::size_t whole_count = digits.size() - static_cast<std::size_t>(decimals);
      return {digits.substr(0, whole_count), digits.substr(whole_count)};
    }
  }
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return {text, {}};
  return {text.substr(0, point), text.substr(point + 1)};
}

void append_exponent_form(std::string& out, double value, const PictureField& field) {
  // One sign position, the other integer positions hold digits (at least one).
  const int leading_digits = std::max(field.integer_positions - 1, 1);
  const int significant = std::min(leading_digits + field.decimals, max_significant_digits);
  const auto [digits, exponent] = round_significant(value, significant);
  std::array<char, max_significant_digits + 1> digit_text{};
  const auto written = std::to_chars(digit_text.data(), digit_text.data() + digit_text.size(), digits);
  std::string all(digit_text.data(), written.ptr);
  all.resize(static_cast<std::size_t>(leading_digits + field.decimals), '0');
  out += value < 0 ? '-' : ' ';
  out.append(all, 0, static_cast<std::size_t>(leading_digits));
  if (field.has_point) {
    out += '.';
    out.append(all, static_cast<std::size_t>(leading_digits));
  }
  const int leading_exponent = exponent + significant - 1;
  const int shown_exponent = leading_exponent - (leading_digits - 1);
  out += picture_exponent_letter;
  out += shown_exponent < 0 ? '-' : '+';
  const int magnitude = std::abs(shown_exponent);
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
}

void append_field(std::string& out, double value, const PictureField& field) {
  FixedDigits fixed = round_to_decimals(std::fabs(value), field.decimals);
  const bool rounds_to_zero = fixed.whole == "0" && fixed.fraction.find_first_not_of('0') == std::string::npos;
  // A value that rounds to zero is shown without a sign: "-0.00" would be a number that is not there.
  const bool negative = value < 0 && !rounds_to_zero;
  const int sign_positions = negative ? 1 : 0;
  // The 0 before the point is shown where the field has room for it.
  if (fixed.whole == "0" && field.integer_positions < 1 + sign_positions) fixed.whole.clear();
  const int needed = static_cast<int>(fixed.whole.size()) + sign_positions;
  if (needed > field.integer_positions + full_overflow_positions) {
    out += overflow_mark;
    append_exponent_form(out, value, field);
    return;
  }
  if (needed > field.integer_positions) {
    out += overflow_mark;
  } else {
    out.append(static_cast<std::size_t>(field.integer_positions - needed), ' ');
  }
  if (negative) out += '-';
  out += fixed.whole;
  if (field.has_point) {
    out += '.';
    out += fixed.fraction;
  }
}

}  // namespace

std::string picture_text(std::string_view picture, double value) {
  if (std::isnan(value)) raise_failure(failure_codes::illegal_function_call);
  if (std::isinf(value)) raise_failure(failure_codes::overflow);
  const PictureField field = find_field(picture);
  if (field.start == picture.size()) raise_failure(failure_codes::illegal_function_call);
  std::string text(picture.substr(0, field.start));
  append_field(text, value, field);
  text.append(picture.substr(field.end));
  return text;
}

}  // namespace mapsheet::textio
