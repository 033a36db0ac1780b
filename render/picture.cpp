#include "render/picture.h"

#include <algorithm>
#include <optional>

namespace mapsheet::render {
namespace {

void include(std::optional<Box>& box, Point p) {
  if (!box) {
    box = Box{p.x, p.y, p.x, p.y};
    return;
  }
  box->min_x = std::min(box->min_x, p.x);
  box->min_y = std::min(box->min_y, p.y);
  box->max_x = std::max(box->max_x, p.x);
  box->max_y = std::max(box->max_y, p.y);
}

}  // namespace

Box plot_extent(const Picture& picture) {
  std::optional<Box> box;
  for (const Box& window : picture.windows) {
    include(box, {window.min_x, window.min_y});
    include(box, {window.max_x, window.max_y});
  }
  for (const Mark& mark : picture.marks) {
    if (mark.window != no_window) continue;
    if (mark.kind == MarkKind::label) {
      include(box, mark.at);
      include(box, {mark.at.x + mark.pitch * static_cast<double>(mark.text.size()), mark.at.y + mark.cap_height});
    }
    for (const Subpath& part : mark.parts) {
      for (const Point& p : part.points) {
        include(box, {p.x - part.circle_radius, p.y - part.circle_radius});
        include(box, {p.x + part.circle_radius, p.y + part.circle_radius});
      }
    }
  }
  return box.value_or(Box{});
}

}  // namespace mapsheet::render
