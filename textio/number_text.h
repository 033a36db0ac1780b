#pragma once
// Number text: how numbers are written as text and read back, shared by every channel, file and
// plotter line of both programs. Pure conversions; they read and write no channel.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "textio/integer_conversion.h"  // to_integer, for the callers that take it from here
#include "textio/integer_text.h"        // the 16-bit forms of the texts below
#include "textio/value.h"

namespace mapsheet::textio {

// The sign position (blank or "-") and the digits, no trailing blank: 12 -> " 12", -7 -> "-7".
// Singles round to 7 significant digits (exponent letter E), doubles to 16 (letter D), of the
// exact binary value, halves away from zero; fixed or exponent form as the value needs. The
// exponent has two digits, three where it needs them (" 1.797693134862316D+308"). Zero, also
// negative zero, gives " 0". An infinity raises 6 "Overflow", a NaN 5 "Illegal function call".
// The 16-bit forms of number_text, append_number_text and write_number_text: integer_text.h.
std::string number_text(float value);
std::string number_text(double value);

// The same texts appended to `out`: the allocation-free form for hot output paths.
void append_number_text(std::string& out, float value);
void append_number_text(std::string& out, double value);

// The most characters a number text takes: sign, 16 digits, point, "D", exponent sign, 3 digits.
inline constexpr std::size_t number_text_room = 24;

// The same texts written at `out`, which must have room for number_text_room characters; returns
// the end of the text. The form for lines built in character buffers (no std::string at all).
char* write_number_text(char* out, float value);
char* write_number_text(char* out, double value);

// A number read from the start of a text: its value (of the requested numeric kind) and how many
// characters of the text it took. `length` counts every character of the number (sign, digits,
// point, exponent, a consumed % # !, an &H / &O prefix), every blank, tab and line feed before and
// inside it, and also those that follow it: text[length] is the first character that is neither
// part of the number nor skipped (the end of a text of blanks gives its whole size). An "E" or
// "D" after the digits is taken even when no exponent digits follow ("12E" takes 3).
struct NumberScan {
  Value value;
  std::size_t length;
};

// Reads a number by the number rules: blanks, tabs and line feeds skipped anywhere, sign, digits
// with one point, E/D exponent, % # ! terminator; or "&H" hex, "&O" / "&" octal as a 16-bit pattern
// (&HFFFF is -1; beyond 16 bits is an overflow). Text without digits reads as 0. The value is the
// nearest of the kind (integers round halves away from zero); a magnitude beyond the kind (rounding
// beyond FLT_MAX / DBL_MAX, or outside -32768..32767) raises 6 "Overflow"; one too small to
// represent gives 0. Zero is never negative. A text kind raises 5 "Illegal function call".
NumberScan scan_number(std::string_view text, ValueKind kind);

// scan_number without raising: no value when the number is beyond its kind (a text kind, a
// caller's mistake, still raises 5). The typed-line splitter answers that with "Overflow" and a
// redo, so it must never reach a trap.
std::optional<NumberScan> try_scan_number(std::string_view text, ValueKind kind);

// scan_number's value alone; anything after the number is ignored ("12X" gives 12). The
// parse_integer / parse_single / parse_double forms give it as their kind; failures as scan_number.
Value parse_number(std::string_view text, ValueKind kind);
std::int16_t parse_integer(std::string_view text);
float parse_single(std::string_view text);
double parse_double(std::string_view text);

// The picture with the number filled in, for pictures of "#", an optional "." and decimals
// ("AREA = #######.##"): the value rounded to the decimals (of its exact binary value, halves away
// from zero), right-justified, "-" before its first digit, "0" before the point below 1. A number
// too wide for the field is preceded by "%": in full when it needs at most 4 positions more,
// otherwise in exponent form (sign position, the other integer positions as digits, "D", two or
// three exponent digits). Characters around the first field stand as they are. A value that
// rounds to zero shows no sign. No field in the picture, or a NaN, raises 5; an infinity raises 6.
std::string picture_text(std::string_view picture, double value);

// The one-character text of a code 0 to 255; any other code raises 5 "Illegal function call".
std::string char_of_code(int code);

}  // namespace mapsheet::textio
