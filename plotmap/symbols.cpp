#include "plotmap/symbols.h"

#include <cmath>
#include <string_view>

#include "textio/failure.h"
#include "textio/number_text.h"

namespace mapsheet::plotmap {
namespace {

constexpr std::int16_t lowest_symbol_code = 0;

// The tail of a filled shape: close the polygon, solid fill at spacing 50 and angle 0, fill, edge.
constexpr std::string_view filled_tail = ";PM2;FT1,50,0;FP;EP;";
// The tail of an edged shape: the pen lifted before the polygon is closed, then only its edge.
constexpr std::string_view edged_tail = ";PU;PM2;EP;";

// A shape's numbers are 16-bit integer items like every plotter coordinate.
std::int16_t negated(std::int16_t value) { return textio::to_integer(-static_cast<double>(value)); }

void plus_sign(const PlotOutput& out, std::int16_t s, std::int16_t h) {
  // One PD whose parameter list runs on over six lines: up, down the whole size, back to the
  // centre, then left, right across, back. An odd size ends one unit off the centre.
  write_plot_line(out, {"PD"});
  write_plot_line(out, {"0,", h, ","});
  write_plot_line(out, {"0,", negated(s), ","});
  write_plot_line(out, {"0,", h, ","});
  write_plot_line(out, {negated(h), ",0,"});
  write_plot_line(out, {s, ",0,"});
  write_plot_line(out, {negated(h), ",0;PU;"});
}

void circle(const PlotOutput& out, std::int16_t h, bool filled) {
  if (filled) {
    write_plot_line(out, {"PM0;CI", h, ",5;PM2;FT1,50,0;FP;EP;"});
  } else {
    write_plot_line(out, {"CI", h, ",5;"});
  }
}

void square(const PlotOutput& out, std::int16_t s, std::int16_t h, std::string_view tail) {
  write_plot_line(out, {"PM0;PU", h, ",0;PD0,", h, ",", negated(s), ",0,"});
  write_plot_line(out, {"0,", negated(s), ",", s, ",0,", "0,", h, tail});
}

void diamond(const PlotOutput& out, std::int16_t h, std::int16_t q, std::string_view tail) {
  // "PU" Q "0,": Q and the 0 stand apart only by the blank after Q's digits.
  write_plot_line(out, {"PM0;PU", q, "0,"});
  write_plot_line(out, {"PD", negated(q), ",", h, ","});
  write_plot_line(out, {negated(q), ",", negated(h), ","});
  write_plot_line(out, {q, ",", negated(h), ","});
  write_plot_line(out, {q, ",", h, tail});
}

void triangle(const PlotOutput& out, std::int16_t s, std::int16_t h, std::string_view tail) {
  write_plot_line(out, {"PM0;PU 0,", h, ";"});
  write_plot_line(out, {"PD", negated(h), ",", negated(s), ","});
  write_plot_line(out, {s, ",0,"});
  write_plot_line(out, {negated(h), ",", s, tail});
}

void diagonal_cross(const PlotOutput& out, std::int16_t s, std::int16_t h) {
  write_plot_line(out, {"PU ", negated(h), ",", h, ";"});
  write_plot_line(out, {"PD ", s, ",", negated(s), ";"});
  write_plot_line(out, {"PU ", negated(s), ",0;"});
  write_plot_line(out, {"PD ", s, ",", s, ";"});
}

}  // namespace

SymbolDimensions symbol_dimensions(std::int16_t size) {
  // std::round rounds halves away from zero; both results lie well inside 16 bits.
  const double s = size;
  return {static_cast<std::int16_t>(std::round(s / 2)), static_cast<std::int16_t>(std::round(2 * s / 5))};
}

void draw_symbol(const PlotOutput& output, std::int16_t code, std::int16_t size, PlotPoint position) {
  const auto [h, q] = symbol_dimensions(size);
  write_plot_line(output, {"PU;PA ", position.x, ",", position.y, ";PR;"});
  if (code < lowest_symbol_code || code > highest_symbol_code) {
    textio::raise_failure(textio::failure_codes::illegal_function_call);
  }
  switch (code) {
    case 1: plus_sign(output, size, h); break;
    case 2: circle(output, h, true); break;
    case 3: square(output, size, h, filled_tail); break;
    case 4: diamond(output, h, q, filled_tail); break;
    case 5: triangle(output, size, h, filled_tail); break;
    case 6: circle(output, h, false); break;
    case 7: square(output, size, h, edged_tail); break;
    case 8: diamond(output, h, q, edged_tail); break;
    case 9: triangle(output, size, h, edged_tail); break;
    case 10: diagonal_cross(output, size, h); break;
    default: break;  // 0 and 11 to 255: the position alone
  }
  write_plot_line(output, {"PU;"});
}

}  // namespace mapsheet::plotmap
