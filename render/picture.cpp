#include "render/picture.h"

#include <algorithm>

namespace mapsheet::render {
namespace {

void include(ExtentSum& sum, Point p) {
  if (sum.empty) {
    sum.box = Box{p.x, p.y, p.x, p.y};
    sum.empty = false;
    return;
  }
  sum.box.min_x = std::min(sum.box.min_x, p.x);
  sum.box.min_y = std::min(sum.box.min_y, p.y);
  sum.box.max_x = std::max(sum.box.max_x, p.x);
  sum.box.max_y = std::max(sum.box.max_y, p.y);
}

}  // namespace

void add_mark(ExtentSum& sum, const Mark& mark) {
  if (mark.window != no_window) return;
  if (mark.kind == MarkKind::label) {
    include(sum, mark.at);
    include(sum, {mark.at.x + mark.pitch * static_cast<double>(mark.text.size()), mark.at.y + mark.cap_height});
  }
  for (const Subpath& part : mark.parts) {
    for (const Point& p : part.points) {
      include(sum, {p.x - part.circle_radius, p.y - part.circle_radius});
      include(sum, {p.x + part.circle_radius, p.y + part.circle_radius});
    }
  }
}

Box extent_with_windows(ExtentSum sum, const Picture& plot) {
  for (const Box& window : plot.windows) {
    include(sum, {window.min_x, window.min_y});
    include(sum, {window.max_x, window.max_y});
  }
  return sum.empty ? Box{} : sum.box;
}

Box plot_extent(const Picture& picture) {
  ExtentSum sum;
  for (const Mark& mark : picture.marks) add_mark(sum, mark);
  return extent_with_windows(sum, picture);
}

}  // namespace mapsheet::render
