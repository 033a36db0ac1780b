#pragma once
// Draws a Picture on a page with cairo, at true size: PDF and SVG in points (72 to the inch), PNG at
// the chosen resolution on white. Pens are colours, line types dash patterns, fills even-odd as the
// plotter fills, labels in a monospace face with the plotter's character cells, and each mark is
// clipped to its input window.

#include <string>

#include "render/page_layout.h"
#include "render/picture.h"

namespace mapsheet::render {

enum class PageFormat { pdf, svg, png };

inline constexpr double pen_width_mm = 0.3;
inline constexpr double largest_page_in = 200.0;  // a PDF page's limit (14,400 points)
inline constexpr double largest_png_pixels = 1e8;

struct PageFile {
  std::string path;
  PageFormat format = PageFormat::pdf;
  double png_dpi = 100;
};

// The colour of a pen (1 black, 2 red, 3 green, 4 blue, 5 magenta, 6 cyan, 7 orange, 8 brown, then
// again from 1), as 0..1 red, green, blue.
struct Colour {
  double red = 0;
  double green = 0;
  double blue = 0;
};
Colour pen_colour(int pen);

// The PNG's width and height (pixels) for the page at the resolution: the page's inches times dots
// per inch, rounded, at least 1.
struct PixelSize {
  double width = 0;
  double height = 0;
};
PixelSize png_size(const PageLayout& layout, double dpi);

// Writes the picture to the file, replacing it whole (render/replacement_file.h). Returns an empty
// text when the file is complete, or why it is not (a page beyond 200 inches, a PNG beyond 100
// million pixels, a write that failed); the file then keeps what it had and nothing else is left.
std::string draw_page(const Picture& picture, const PageLayout& layout, const PageFile& file);

}  // namespace mapsheet::render
