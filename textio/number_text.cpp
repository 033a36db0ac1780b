#include "textio/number_text.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "textio/failure.h"
#include "textio/number_rounding.h"

namespace mapsheet::textio {
namespace {

constexpr int single_digits = 7;
constexpr int double_digits = 16;
constexpr char single_exponent_letter = 'E';
constexpr char double_exponent_letter = 'D';
constexpr int largest_code = 255;

int digit_count(std::uint64_t value) {
  int count = 1;
  while (value >= 100) {
    value /= 100;
    count += 2;
  }
  return count + (value >= 10 ? 1 : 0);
}

// Writes the decimal digits of value at out and returns the end.
char* write_digits(char* out, std::uint64_t value) {
  const int count = digit_count(value);
  char* cursor = out + count;
  while (value >= 100) {
    const auto pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    cursor -= 2;
    std::memcpy(cursor, &integer_text_detail::digit_pairs[pair], 2);
  }
  if (value >= 10) {
    cursor -= 2;
    std::memcpy(cursor, &integer_text_detail::digit_pairs[static_cast<std::size_t>(value) * 2], 2);
  } else {
    *--cursor = static_cast<char>('0' + value);
  }
  return out + count;
}

char* write_zeros(char* out, int count) {
  std::memset(out, '0', static_cast<std::size_t>(count));
  return out + count;
}

// Exponent digits: two, or three for the doubles beyond 1D+99 and below 1D-99 (a two-digit field
// cannot hold them, and cutting a digit would write a different number).
char* write_exponent(char* out, char letter, int exponent) {
  *out++ = letter;
  *out++ = exponent < 0 ? '-' : '+';
  const int magnitude = std::abs(exponent);
  if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
  std::memcpy(out, &integer_text_detail::digit_pairs[static_cast<std::size_t>(magnitude % 100) * 2], 2);
  return out + 2;
}

// Writes the sign position and the digits of a floating value rounded to `significant` digits.
// Performance-critical (every coordinate of the plot output): benchmark any change.
char* write_floating(char* out, double value, int significant, char exponent_letter) {
  if (std::isnan(value)) raise_failure(failure_codes::illegal_function_call);
  if (std::isinf(value)) raise_failure(failure_codes::overflow);
  *out++ = std::signbit(value) && value != 0 ? '-' : ' ';
  if (value == 0) {
    *out++ = '0';
    return out;
  }
  auto [digits, exponent] = round_significant(value, significant);
  // Drop trailing zeros, eight at a time first: whole numbers carry up to 15 of them.
  while (digits % 100000000 == 0) {
    digits /= 100000000;
    exponent += 8;
  }
  while (digits % 10 == 0) {
    digits /= 10;
    ++exponent;
  }
  std::array<char, 20> digit_text;  // a 64-bit whole number has at most 20 digits
  const int count = static_cast<int>(write_digits(digit_text.data(), digits) - digit_text.data());

  if (exponent >= -significant && count + exponent <= significant) {
    if (exponent >= 0) {
      std::memcpy(out, digit_text.data(), static_cast<std::size_t>(count));
      return write_zeros(out + count, exponent);
    }
    const int before_point = count + exponent;
    if (before_point > 0) {
      std::memcpy(out, digit_text.data(), static_cast<std::size_t>(before_point));
      out += before_point;
      *out++ = '.';
      std::memcpy(out, digit_text.data() + before_point, static_cast<std::size_t>(-exponent));
      return out - exponent;
    }
    *out++ = '.';
    out = write_zeros(out, -before_point);
    std::memcpy(out, digit_text.data(), static_cast<std::size_t>(count));
    return out + count;
  }
  *out++ = digit_text[0];
  if (count > 1) {
    *out++ = '.';
    std::memcpy(out, digit_text.data() + 1, static_cast<std::size_t>(count - 1));
    out += count - 1;
  }
  return write_exponent(out, exponent_letter, exponent + count - 1);
}

}  // namespace

std::string number_text(float value) {
  std::array<char, number_text_room> text;
  return std::string(text.data(), write_floating(text.data(), value, single_digits, single_exponent_letter));
}

std::string number_text(double value) {
  std::array<char, number_text_room> text;
  return std::string(text.data(), write_floating(text.data(), value, double_digits, double_exponent_letter));
}

void append_number_text(std::string& out, float value) {
  std::array<char, number_text_room> text;
  out.append(text.data(), write_floating(text.data(), value, single_digits, single_exponent_letter));
}

void append_number_text(std::string& out, double value) {
  std::array<char, number_text_room> text;
  out.append(text.data(), write_floating(text.data(), value, double_digits, double_exponent_letter));
}

char* write_number_text(char* out, float value) {
  return write_floating(out, value, single_digits, single_exponent_letter);
}

char* write_number_text(char* out, double value) {
  return write_floating(out, value, double_digits, double_exponent_letter);
}

std::string char_of_code(int code) {
  if (code < 0 || code > largest_code) raise_failure(failure_codes::illegal_function_call);
  return std::string(1, static_cast<char>(static_cast<unsigned char>(code)));
}

}  // namespace mapsheet::textio
