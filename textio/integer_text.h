#pragma once
// The number texts of 16-bit integers (" 12", "-7", "-32768"): written at a character buffer,
// appended to a string, or as a string of their own. Inline, because every plotter number goes
// through them and a call costs as much as the digits. number_text.h describes the texts of all
// the kinds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace mapsheet::textio {

namespace integer_text_detail {

// "00" "01" ... "99": two digits per step, as fast integer printers do.
inline constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

inline constexpr std::size_t integer_text_room = 6;  // "-32768"

inline const char* digit_pair(unsigned two_digits) { return &digit_pairs[static_cast<std::size_t>(two_digits) * 2]; }

}  // namespace integer_text_detail

// Writes the text at `out`, which must have room for 6 characters, and returns its end.
inline char* write_number_text(char* out, std::int16_t value) {
  using integer_text_detail::digit_pair;
  *out++ = value < 0 ? '-' : ' ';
  // At most five digits: written by size, two at a time, without a digit-count loop.
  auto magnitude = static_cast<unsigned>(std::abs(static_cast<int>(value)));
  if (magnitude < 100) {
    // One digit or two without a branch between them: a single digit is the second of its pair
    // ("07"), and the character written after it lies within the room and past the text.
    const unsigned single = magnitude < 10 ? 1 : 0;
    std::memcpy(out, digit_pair(magnitude) + single, 2);
    return out + 2 - single;
  }
  if (magnitude < 1000) {
    *out = static_cast<char>('0' + magnitude / 100);
    std::memcpy(out + 1, digit_pair(magnitude % 100), 2);
    return out + 3;
  }
  if (magnitude >= 10000) {
    *out++ = static_cast<char>('0' + magnitude / 10000);
    magnitude %= 10000;
  }
  std::memcpy(out, digit_pair(magnitude / 100), 2);
  std::memcpy(out + 2, digit_pair(magnitude % 100), 2);
  return out + 4;
}

// Written at the largest size and cut to length: growing by a fixed size and cutting back are
// cheaper than copying a text of varying length, which calls memcpy.
inline void append_number_text(std::string& out, std::int16_t value) {
  const std::size_t start = out.size();
  out.resize(start + integer_text_detail::integer_text_room);
  char* text = out.data() + start;
  out.erase(start + static_cast<std::size_t>(write_number_text(text, value) - text));
}

inline std::string number_text(std::int16_t value) {
  std::string text(integer_text_detail::integer_text_room, ' ');
  text.erase(static_cast<std::size_t>(write_number_text(text.data(), value) - text.data()));
  return text;
}

}  // namespace mapsheet::textio
