#pragma once
// Draws a Picture on a page at true size: PDF and SVG in points (72 to the inch, render/pdf_page.h
// and render/svg_page.h), PNG with cairo at the chosen resolution on white. Pens are colours, line
// types dash patterns, fills even-odd as the plotter fills, labels in a monospace face with the
// plotter's character cells, and each mark is clipped to its input window.

#include <cairo.h>

#include <memory>
#include <string>

#include "render/page_layout.h"
#include "render/pens.h"
#include "render/replacement_file.h"
#include "render/picture.h"

namespace mapsheet::render {

enum class PageFormat { pdf, svg, png };

inline constexpr double largest_png_pixels = 1e8;

struct PageFile {
  std::string path;
  PageFormat format = PageFormat::pdf;
  double png_dpi = 100;
};

// The PNG's width and height (pixels) for the page at the resolution: the page's inches times dots
// per inch, rounded, at least 1.
struct PixelSize {
  double width = 0;
  double height = 0;
};
PixelSize png_size(const PageLayout& layout, double dpi);

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const;
};
struct ContextDeleter {
  void operator()(cairo_t* context) const;
};

// A PNG page drawn mark by mark as the plot is read; its size, and so the layout, is needed first.
class PngPage {
 public:
  // Starts the picture under a temporary name beside `path`; failure() tells a page beyond 100
  // million pixels or a file that cannot be made, and nothing is drawn then.
  PngPage(const std::string& path, const PageLayout& layout, double dpi);
  void take(const Mark& mark, const Picture& plot);
  // Writes the pixels and puts the file in place: empty, or why not (the path keeps what it had).
  std::string finish();
  const std::string& failure() const { return failure_; }

 private:
  ReplacementFile out_;
  std::string failure_;
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface_;
  std::unique_ptr<cairo_t, ContextDeleter> context_;
  int window_ = no_window;
};

// cairo's font faces and fontconfig's configuration stay allocated after the last page goes unless
// they are let go (they are set up again at the next page); without this every run of the renderer
// shows as a leak under the sanitizers, hiding a real one. Call once no page is being drawn.
void release_font_caches();

// Writes the picture to the file, replacing it whole (render/replacement_file.h). Returns an empty
// text when the file is complete, or why it is not (a page beyond 200 inches, a PNG beyond 100
// million pixels, a write that failed); the file then keeps what it had and nothing else is left.
std::string draw_page(const Picture& picture, const PageLayout& layout, const PageFile& file);

}  // namespace mapsheet::render
