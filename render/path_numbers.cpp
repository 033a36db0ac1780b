#include "render/path_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "render/pens.h"

namespace mapsheet::render {
namespace {

constexpr double thousandths = 1000;
constexpr double largest_whole = 1e15;  // written as digits below this; a plot's parameters are < 2^30
// The control points' distance for a quarter circle of radius 1: 4/3 (sqrt 2 - 1).
constexpr double quarter_curve_control = 0.5522847498307936;

}  // namespace

char* write_number(char* out, double value) {
  if (!(std::abs(value) < largest_whole)) {  // never from a plot; NaN and the infinite as text
    const int length = std::snprintf(out, longest_number, "%.3f", value);
    return out + std::max(0, std::min(length, static_cast<int>(longest_number) - 1));
  }
  const double whole = std::trunc(value);
  if (whole == value) return std::to_chars(out, out + longest_number, static_cast<long long>(whole)).ptr;
  long long scaled = std::llround(value * thousandths);
  if (scaled == 0) {
    *out = '0';
    return out + 1;
  }
  if (scaled < 0) {
    *out++ = '-';
    scaled = -scaled;
  }
  out = std::to_chars(out, out + longest_number, scaled / 1000).ptr;
  const int fraction = static_cast<int>(scaled % 1000);
  if (fraction == 0) return out;
  *out++ = '.';
  *out++ = static_cast<char>('0' + fraction / 100);
  if (fraction % 100 == 0) return out;
  *out++ = static_cast<char>('0' + fraction / 10 % 10);
  if (fraction % 10 == 0) return out;
  *out++ = static_cast<char>('0' + fraction % 10);
  return out;
}

void append_number(std::string& out, double value) {
  char text[longest_number];
  out.append(text, write_number(text, value));
}

void append_svg_colour(std::string& out, int pen) {
  const Colour colour = pen_colour(pen);
  out += "rgb(";
  append_number(out, colour.red * 100);
  out += "%,";
  append_number(out, colour.green * 100);
  out += "%,";
  append_number(out, colour.blue * 100);
  out += "%)";
}

std::array<Curve, 4> circle_curves(Point c, double r) {
  const double k = r * quarter_curve_control;
  return {{
      {{c.x + r, c.y + k}, {c.x + k, c.y + r}, {c.x, c.y + r}},
      {{c.x - k, c.y + r}, {c.x - r, c.y + k}, {c.x - r, c.y}},
      {{c.x - r, c.y - k}, {c.x - k, c.y - r}, {c.x, c.y - r}},
      {{c.x + k, c.y - r}, {c.x + r, c.y - k}, {c.x + r, c.y}},
  }};
}

}  // namespace mapsheet::render
