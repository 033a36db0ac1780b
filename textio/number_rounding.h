#pragma once
// Exact decimal rounding of binary floating point values, halves away from zero: the digits behind
// every number text and picture of the system.

#include <array>
#include <cstddef>
#include <cstdint>

namespace mapsheet::textio {

// A decimal `digits` x 10^`exponent`; digits holds exactly the requested count of digits (no
// trailing zeros stripped), or is 0 for zero.
struct RoundedDecimal {
  std::uint64_t digits;
  int exponent;
};

// The most significant digits `round_significant` can deliver (a 64-bit whole number holds them).
inline constexpr int max_significant_digits = 19;

// base^0 to base^(Count - 1) as 64-bit whole numbers; the caller keeps the last one below 2^64.
template <std::size_t Count>
constexpr std::array<std::uint64_t, Count> whole_powers(std::uint64_t base) {
  std::array<std::uint64_t, Count> powers{};
  std::uint64_t power = 1;
  for (auto& entry : powers) {
    entry = power;
    power *= base;
  }
  return powers;
}

// |value| rounded to `count` significant digits (1 to max_significant_digits), halves away from zero,
// of its exact binary value. Zero gives {0, 0}. `value` must be finite (not checked).
RoundedDecimal round_significant(double value, int count);

}  // namespace mapsheet::textio
