#pragma once
// Doubles to the 16-bit integers numbers are held in: rounded, as an assignment to an integer does,
// or truncated, as the record fields and zone numbers are taken. One rule for what cannot be held.

#include <cstdint>

namespace mapsheet::textio {

// `value` rounded to the nearest 16-bit integer, halves away from zero. A value no 16-bit integer
// holds raises 6 "Overflow": a rounding outside -32768..32767, an infinity, and NaN alike.
std::int16_t to_integer(double value);

// `value` truncated toward zero as a 16-bit integer. A value no 16-bit integer holds raises 6
// "Overflow", as to_integer refuses it (NaN included: it is no number to truncate).
std::int16_t truncate_to_integer(double value);

}  // namespace mapsheet::textio
