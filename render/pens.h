#pragma once
// The pens as every picture draws them: their colours and the width of their line.

namespace mapsheet::render {

inline constexpr double pen_width_mm = 0.3;

// The colour of a pen (1 black, 2 red, 3 green, 4 blue, 5 magenta, 6 cyan, 7 orange, 8 brown, then
// again from 1), as 0..1 red, green, blue.
struct Colour {
  double red = 0;
  double green = 0;
  double blue = 0;
};
Colour pen_colour(int pen);

}  // namespace mapsheet::render
