#pragma once
// An SVG page written as the marks come: paths and labels in plotter units (y turned down, as SVG
// has it), the page's size in points and the part of the sheet it shows in a view box that the end
// of the plot fills in. Drawn as cairo_drawing.h draws a page: pens' colours, dash patterns, even-odd
// fills, round pen ends, labels in the label face with the plotter's character cells, each mark
// clipped to its window, on white.

#include <string>
#include <vector>

#include "render/page_layout.h"
#include "render/picture.h"
#include "render/replacement_file.h"

namespace mapsheet::render {

class SvgPage {
 public:
  // Starts the picture under a temporary name beside `path` (render/replacement_file.h).
  explicit SvgPage(const std::string& path);

  // Draws the mark; `plot` holds its window.
  void take(const Mark& mark, const Picture& plot);
  // Ends the page at the layout's size and puts the file in place. Returns an empty text then, or
  // why not (a write that failed); the path keeps what it had.
  std::string finish(const PageLayout& layout);

 private:
  void set_window(int window, const Picture& plot);
  void point(char command, Point p);
  void style(const char* property, int pen, const std::vector<double>& dashes);

  ReplacementFile out_;
  std::string text_;
  std::size_t header_at_ = 0;        // where the page's size goes
  int window_ = no_window;
  std::vector<bool> clip_written_;  // per window: its clip path is in the file
};

}  // namespace mapsheet::render
