#include "textio/number_rounding.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <string>

namespace mapsheet::textio {
namespace {

// The reference: the exact decimal expansion of the binary value (a double has at most 767
// significant digits), rounded by its next digit; with every digit known, "the next digit is 5
// or more" is exactly "halves away from zero".
RoundedDecimal reference_round(double value, int count) {
  std::array<char, 900> text{};
  const auto written =
      std::to_chars(text.data(), text.data() + text.size(), std::fabs(value), std::chars_format::scientific, 780);
  const std::string all(text.data(), written.ptr);
  const std::size_t e = all.find('e');
  std::string digits = all.substr(0, 1) + all.substr(2, e - 2);
  const int leading_exponent = std::stoi(all.substr(e + 1));
  std::uint64_t rounded = std::stoull(digits.substr(0, static_cast<std::size_t>(count)));
  int exponent = leading_exponent - (count - 1);
  if (digits[static_cast<std::size_t>(count)] >= '5') {
    ++rounded;
    if (std::to_string(rounded).size() > static_cast<std::size_t>(count)) {
      rounded /= 10;
      ++exponent;
    }
  }
  return {rounded, exponent};
}

void expect_matches_reference(double value, int count) {
  const RoundedDecimal got = round_significant(value, count);
  const RoundedDecimal want = reference_round(value, count);
  EXPECT_EQ(got.digits, want.digits) << value << " to " << count;
  EXPECT_EQ(got.exponent, want.exponent) << value << " to " << count;
}

TEST(round_significant, ties_round_away_and_carry_into_the_next_power) {
  const struct {
    double value;
    int count;
    std::uint64_t digits;
    int exponent;
  } cases[] = {
      {2.5, 1, 3, 0},           {-2.5, 1, 3, 0},        {9.5, 1, 1, 1},
      {0.125, 2, 13, -2},       {0.375, 2, 38, -2},     {4194304.5, 7, 4194305, 0},
      {16777205.0, 7, 1677721, 1}, {2251799813685248.5, 16, 2251799813685249, 0},
      {0.0, 7, 0, 0},           {1e300, 16, 1000000000000000, 285},
      {std::ldexp(1.0, -60), 16, 8673617379884035, -34},
  };
  for (const auto& c : cases) {
    const RoundedDecimal got = round_significant(c.value, c.count);
    EXPECT_EQ(got.digits, c.digits) << c.value;
    EXPECT_EQ(got.exponent, c.exponent) << c.value;
  }
}

TEST(round_significant, agrees_with_the_exact_expansion_across_the_range) {
  std::mt19937_64 random(20240601);
  const int counts[] = {1, 7, 8, 16, 17, 19};
  // Any bit pattern: every magnitude, subnormals included.
  for (int i = 0; i < 4000; ++i) {
    const double value = std::bit_cast<double>(random() & 0x7fffffffffffffffULL);
    if (!std::isfinite(value)) continue;
    for (int count : counts) expect_matches_reference(value, count);
  }
  // The magnitudes of coordinates, areas and plotter units.
  std::uniform_real_distribution<double> exponent(-20.0, 30.0);
  for (int i = 0; i < 4000; ++i) {
    const double value = std::pow(10.0, exponent(random));
    for (int count : counts) expect_matches_reference(value, count);
    expect_matches_reference(static_cast<float>(value), 7);
  }
  // Short decimals and halves, where ties and near-ties sit.
  for (int i = 0; i < 4000; ++i) {
    const auto whole = static_cast<double>(random() % 100000000000000000ULL);
    expect_matches_reference(whole / 1000.0, 16);
    expect_matches_reference(std::ldexp(whole, -static_cast<int>(random() % 64)), 16);
    expect_matches_reference(static_cast<float>(std::ldexp(whole, -static_cast<int>(random() % 80))), 7);
  }
}

}  // namespace
}  // namespace mapsheet::textio
