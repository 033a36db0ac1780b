#pragma once
// The commonest number text of the record files, a short run of digits with at most one point and
// blanks ("38", "023", "23.500", " 5"), read without the general scan: the record columns and the
// general reader's own fast road both read it here, so both give the same double.

#include <array>
#include <cstddef>
#include <cstdint>

namespace mapsheet::textio {

// At most 15 digits: a whole number exact as a double, divided by an exact power of ten, is
// correctly rounded, as the general scan (which skips the blanks) rounds, so the value is the
// same. Gives false, `value` untouched, when [at, end) holds anything else (a sign, an exponent, a
// second point, a tab), no digit, or more than 16 characters or 15 digits: the general scan reads it.
inline bool read_digit_run(const char* at, const char* end, double& value) {
  constexpr std::ptrdiff_t most_digits = 15;
  constexpr std::array<double, most_digits + 1> powers_of_ten = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (end - at > most_digits + 1) return false;
  std::uint64_t whole = 0;
  int digits = 0;
  int decimals = 0;
  bool seen_point = false;
  for (; at != end; ++at) {
    const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*at)) - '0';
    if (digit <= 9) {
      whole = whole * 10 + digit;
      ++digits;
      decimals += seen_point;
    } else if (*at == '.' && !seen_point) {
      seen_point = true;
    } else if (*at != ' ') {
      return false;
    }
  }
  if (digits == 0 || digits > most_digits) return false;  // blanks or "." alone: the scan's rules
  value = static_cast<double>(whole);
  if (decimals > 0) value /= powers_of_ten[static_cast<std::size_t>(decimals)];
  return true;
}

}  // namespace mapsheet::textio
