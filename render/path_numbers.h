#pragma once
// Numbers and curves as the vector pages write them, in plotter units: a whole number as its digits,
// any other to a thousandth of a unit (a 40,000th of a millimetre), and a circle as the four cubic
// curves every viewer draws alike.

#include <array>
#include <cstddef>
#include <string>

#include "render/picture.h"

namespace mapsheet::render {

inline constexpr std::size_t longest_number = 48;  // characters write_number may write

// Writes the value at `out` and returns the end: its digits when whole, else to three decimals with
// trailing zeros left out.
char* write_number(char* out, double value);
// The same appended to a text.
void append_number(std::string& out, double value);

// Appends the pen's colour as an SVG writes it: "rgb(80%,0%,0%)".
void append_svg_colour(std::string& out, int pen);

struct Curve {
  Point control_1;
  Point control_2;
  Point to;
};

// The circle as four quarter curves from (centre.x + radius, centre.y), counter-clockwise.
std::array<Curve, 4> circle_curves(Point centre, double radius);

}  // namespace mapsheet::render
