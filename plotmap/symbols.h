#pragma once
// Point symbols: ten small shapes centred on a plot position, drawn in relative coordinates, some
// of them filled polygons.

#include <cstdint>

#include "plotmap/plot_geometry.h"
#include "plotmap/plot_output.h"

namespace mapsheet::plotmap {

inline constexpr std::int16_t highest_symbol_code = 255;  // codes 0 and 11 to 255 draw no shape

// The two dimensions every shape is built from, in plotter units.
struct SymbolDimensions {
  std::int16_t half;         // H: S / 2, halves away from zero
  std::int16_t two_fifths;   // Q: 2 S / 5, halves away from zero (the diamond's half-width)
};

// H and Q of size S. 2 S is formed beyond 16 bits, so every 16-bit size has its dimensions;
// never fails.
SymbolDimensions symbol_dimensions(std::int16_t size);

// The position line "PU;PA " px "," py ";PR;", the lines of the code's shape (codes 1 to 10, none
// for 0 and 11 to 255) and "PU;". A code below 0 or above 255 raises 5 "Illegal function call"
// after the position line; a number of the shape beyond 16 bits (-S for S = -32768) raises 6;
// the plot output's own failures pass through.
void draw_symbol(const PlotOutput& output, std::int16_t code, std::int16_t size, PlotPoint position);

}  // namespace mapsheet::plotmap
