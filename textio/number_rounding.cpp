#include "textio/number_rounding.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace mapsheet::textio {
namespace {

using Wide = unsigned __int128;

constexpr int max_power_of_five = 27;  // 5^27 is the largest power of five below 2^63

constexpr auto powers_of_five = whole_powers<max_power_of_five + 1>(5);
constexpr auto powers_of_ten = whole_powers<max_significant_digits + 1>(10);

// A finite positive double as mantissa x 2^exponent (the mantissa is not reduced).
struct BinaryValue {
  std::uint64_t mantissa;
  int exponent;
};

constexpr int mantissa_bits = 52;
constexpr int exponent_bias = 1075;  // bias 1023 plus the 52 fraction bits

BinaryValue split(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << mantissa_bits) - 1);
  const int biased = static_cast<int>((bits >> mantissa_bits) & 0x7ff);
  if (biased == 0) return {fraction, 1 - exponent_bias};  // subnormal
  return {fraction | (std::uint64_t{1} << mantissa_bits), biased - exponent_bias};
}

// floor(log10(2^power)) for |power| below 2600, by the usual fixed-point factor for log10(2).
int floor_log10_of_power_of_two(int power) { return (power * 78913) >> 18; }

int bit_width(Wide value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  return static_cast<int>(high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(value)));
}

// value x 10^shift as a whole part and whether the fraction left over is at least one half.
struct Scaled {
  Wide whole;
  bool half_or_more;
};

// Exact for |shift| <= 27 while the intermediate stays within 128 bits; false where it would not.
bool scale_by_power_of_ten(BinaryValue value, int shift, Scaled& scaled) {
  if (shift >= 0) {
    if (shift > max_power_of_five) return false;
    // value x 10^shift = mantissa x 5^shift x 2^(exponent + shift)
    const Wide product = Wide{value.mantissa} * powers_of_five[shift];
    const int binary_shift = value.exponent + shift;
    if (binary_shift >= 0) {
      if (binary_shift > 127 - bit_width(product)) return false;
      scaled = {product << binary_shift, false};
      return true;
    }
    const int drop = -binary_shift;
    if (drop > 120) return false;
    const Wide fraction_mask = (Wide{1} << drop) - 1;
    scaled = {product >> drop, (product & fraction_mask) >= (Wide{1} << (drop - 1))};
    return true;
  }
  const int divide = -shift;
  if (divide > max_power_of_five) return false;
  // value / 10^divide = mantissa x 2^(exponent - divide) / 5^divide
  const int binary_shift = value.exponent - divide;
  if (binary_shift >= 0) {
    if (binary_shift > 126 - static_cast<int>(std::bit_width(value.mantissa))) return false;
    const Wide numerator = Wide{value.mantissa} << binary_shift;
    const std::uint64_t denominator = powers_of_five[divide];
    const Wide remainder = numerator % denominator;
    scaled = {numerator / denominator, 2 * remainder >= denominator};
    return true;
  }
  // The power of two moves to the denominator (singles from 10^7 up land here).
  if (-binary_shift > 63) return false;
  const Wide denominator = Wide{powers_of_five[divide]} << -binary_shift;
  const Wide remainder = Wide{value.mantissa} % denominator;
  scaled = {Wide{value.mantissa} / denominator, 2 * remainder >= denominator};
  return true;
}

// Whether value is exactly (digits + 1/2) x 10^exponent, the one case in which the
// half-to-even rounding of std::to_chars differs from rounding halves away from zero.
bool is_exact_half_above(BinaryValue value, std::uint64_t digits, int exponent) {
  // 2 x value = (2 digits + 1) x 5^exponent x 2^exponent; compare odd parts and powers of two.
  const int zeros = std::countr_zero(value.mantissa);
  const std::uint64_t odd = value.mantissa >> zeros;
  const int binary_exponent = value.exponent + zeros;
  if (binary_exponent + 1 != exponent) return false;
  const Wide odd_decimal = Wide{digits} * 2 + 1;
  if (exponent >= 0) {
    if (exponent > max_power_of_five) return false;
    return Wide{odd} == odd_decimal * powers_of_five[exponent];
  }
  if (-exponent > max_power_of_five) return false;
  return Wide{odd} * powers_of_five[-exponent] == odd_decimal;
}

// The general road for magnitudes the exact fast path does not cover: the shortest correctly
// rounded digits of std::to_chars, corrected where it resolved a tie towards the even digit.
RoundedDecimal round_by_to_chars(double value, BinaryValue binary, int count) {
  std::array<char, 64> text{};
  const auto written =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::scientific, count - 1);
  std::uint64_t digits = 0;
  const char* cursor = text.data();
  for (; cursor != written.ptr && *cursor != 'e'; ++cursor) {
    if (*cursor != '.') digits = digits * 10 + static_cast<std::uint64_t>(*cursor - '0');
  }
  int leading_exponent = 0;
  std::from_chars(cursor + 1 + (cursor[1] == '+'), written.ptr, leading_exponent);
  int exponent = leading_exponent - (count - 1);
  if (is_exact_half_above(binary, digits, exponent)) {
    ++digits;
    if (digits == powers_of_ten[count]) {
      digits = powers_of_ten[count - 1];
      ++exponent;
    }
  }
  return {digits, exponent};
}

}  // namespace

RoundedDecimal round_significant(double value, int count) {
  // Performance-critical (every number the plotter and the files receive): benchmark any change.
  value = std::fabs(value);
  if (value == 0) return {0, 0};
  const BinaryValue binary = split(value);
  const int top_bit = binary.exponent + static_cast<int>(std::bit_width(binary.mantissa)) - 1;
  // The decimal exponent of the leading digit is this estimate or one more; the checks below
  // correct it either way, so the estimate only decides the speed.
  int leading_exponent = floor_log10_of_power_of_two(top_bit);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int shift = count - 1 - leading_exponent;
    Scaled scaled{};
    if (!scale_by_power_of_ten(binary, shift, scaled)) break;
    if (scaled.whole >= powers_of_ten[count]) {
      ++leading_exponent;
      continue;
    }
    if (scaled.whole < powers_of_ten[count - 1]) {
      --leading_exponent;
      continue;
    }
    std::uint64_t digits = static_cast<std::uint64_t>(scaled.whole) + (scaled.half_or_more ? 1 : 0);
    int exponent = -shift;
    if (digits == powers_of_ten[count]) {
      digits = powers_of_ten[count - 1];
      ++exponent;
    }
    return {digits, exponent};
  }
  return round_by_to_chars(value, binary, count);
}

}  // namespace mapsheet::textio
