#include "render/pen_paths.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/pens.h"

namespace mapsheet::render {
namespace {

constexpr double chord_error_units = 0.1;  // how far a circle's chords may stray from it
constexpr int fewest_chords = 8;
constexpr double hatch_spacing_units = pen_width_mm / mm_per_inch * units_per_inch;
constexpr double shortest_hatch_units = 1e-6;

// The part of the segment a..b inside the box (Liang and Barsky): nothing when it misses.
bool clip_segment(Point& a, Point& b, const Box& box) {
  double enter = 0;
  double leave = 1;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - box.min_x, box.max_x - a.x, a.y - box.min_y, box.max_y - a.y};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0) {
      enter = std::max(enter, t);
    } else {
      leave = std::min(leave, t);
    }
  }
  if (enter > leave) return false;
  const Point from = a;
  if (enter > 0) a = {from.x + enter * dx, from.y + enter * dy};
  if (leave < 1) b = {from.x + leave * dx, from.y + leave * dy};
  return true;
}

bool inside(Point p, const Box& box) {
  return p.x >= box.min_x && p.x <= box.max_x && p.y >= box.min_y && p.y <= box.max_y;
}

// Adds the path, cut at the window into the pieces inside it.
void add_clipped(const PenPath& path, const Box* window, std::vector<PenPath>& paths) {
  if (path.empty()) return;
  if (!window) {
    paths.push_back(path);
    return;
  }
  if (path.size() == 1 || std::all_of(path.begin(), path.end(), [&](Point p) { return p == path.front(); })) {
    if (inside(path.front(), *window)) paths.push_back(path);  // a dot
    return;
  }
  PenPath piece;
  for (std::size_t k = 1; k < path.size(); ++k) {
    Point a = path[k - 1];
    Point b = path[k];
    if (!clip_segment(a, b, *window)) continue;
    if (piece.empty() || !(piece.back() == a)) {
      if (piece.size() > 1) paths.push_back(std::move(piece));
      piece = {a};
    }
    piece.push_back(b);
    if (!(b == path[k])) {  // left the window
      paths.push_back(std::move(piece));
      piece.clear();
    }
  }
  if (piece.size() > 1) paths.push_back(std::move(piece));
}

PenPath circle_path(Point centre, double radius) {
  const double step = 2 * std::acos(std::max(-1.0, 1 - chord_error_units / radius));
  const int chords = std::max(fewest_chords, static_cast<int>(std::ceil(2 * std::numbers::pi / step)));
  PenPath path;
  for (int k = 0; k <= chords; ++k) {
    const double angle = 2 * std::numbers::pi * k / chords;
    path.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
  }
  path.back() = path.front();
  return path;
}

PenPath outline_of(const Subpath& part) {
  return part.circle_radius > 0 ? circle_path(part.points.front(), part.circle_radius) : part.points;
}

// The dashes of the pattern (dash, gap, dash ... from its start at the path's start) along the
// path, as the page's dashed stroke draws them; a dash of no length is a dot.
void add_dashes(const PenPath& path, const std::vector<double>& pattern, const Box* window, std::vector<PenPath>& paths) {
  double period = 0;
  for (const double part : pattern) period += part;
  if (period <= 0) {
    add_clipped(path, window, paths);
    return;
  }
  std::size_t phase = 0;                  // the part of the pattern we are in: even a dash, odd a gap
  double left = pattern[0];               // of that part
  PenPath dash{path.front()};
  const auto end_part = [&](Point at) {
    if (phase % 2 == 0) {
      if (dash.size() == 1) dash.push_back(at);
      add_clipped(dash, window, paths);
    }
    phase = (phase + 1) % pattern.size();
    left = pattern[phase];
    dash = {at};
  };
  for (std::size_t k = 1; k < path.size(); ++k) {
    Point from = path[k - 1];
    const Point to = path[k];
    double length = std::hypot(to.x - from.x, to.y - from.y);
    while (left <= length) {
      const double t = length > 0 ? left / length : 0;
      const Point at{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
      if (phase % 2 == 0 && !(dash.back() == at)) dash.push_back(at);
      length -= left;
      from = at;
      end_part(at);
    }
    left -= length;
    if (phase % 2 == 0) dash.push_back(to);
  }
  if (phase % 2 == 0 && dash.size() > 1) add_clipped(dash, window, paths);
}

// Even-odd hatching: lines across the fill a pen's width apart, every other one drawn back, each
// from where a line crosses into the fill to where it crosses out.
void add_hatching(const Mark& mark, const Box* window, std::vector<PenPath>& paths) {
  std::vector<PenPath> outlines;
  double low = 0;
  double high = 0;
  bool first = true;
  for (const Subpath& part : mark.parts) {
    PenPath outline = outline_of(part);
    if (!(outline.back() == outline.front())) outline.push_back(outline.front());
    for (const Point& p : outline) {
      low = first ? p.y : std::min(low, p.y);
      high = first ? p.y : std::max(high, p.y);
      first = false;
    }
    outlines.push_back(std::move(outline));
  }
  std::vector<double> crossings;
  bool backwards = false;
  for (double y = low + hatch_spacing_units / 2; y < high; y += hatch_spacing_units) {
    crossings.clear();
    for (const PenPath& outline : outlines) {
      for (std::size_t k = 1; k < outline.size(); ++k) {
        const Point a = outline[k - 1];
        const Point b = outline[k];
        if ((a.y <= y) != (b.y <= y)) crossings.push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
      }
    }
    std::sort(crossings.begin(), crossings.end());
    const std::size_t pairs = crossings.size() / 2;
    for (std::size_t n = 0; n < pairs; ++n) {
      const std::size_t k = 2 * (backwards ? pairs - 1 - n : n);
      // Two sides meeting on the line (or running together, to rounding): nothing between them.
      if (crossings[k + 1] - crossings[k] < shortest_hatch_units) continue;
      const Point left{crossings[k], y};
      const Point right{crossings[k + 1], y};
      add_clipped(backwards ? PenPath{right, left} : PenPath{left, right}, window, paths);
    }
    backwards = !backwards;
  }
}

// Each character in its cell, pitch apart, its strokes scaled to the label's cap height and
// centred in the cell; a byte beyond ASCII shows as '?'.
void add_label(const Mark& mark, const Box* window, const HersheyFont& font, std::vector<PenPath>& paths) {
  const double scale = mark.cap_height / font.cap_height;
  for (std::size_t k = 0; k < mark.text.size(); ++k) {
    char c = mark.text[k];
    if (c < ' ' || c > '~') c = '?';
    const HersheyGlyph& glyph = font.glyphs[static_cast<std::size_t>(c - ' ')];
    const double cell = mark.at.x + mark.pitch * static_cast<double>(k);
    const double left = cell + (mark.pitch - (glyph.right - glyph.left) * scale) / 2;
    for (const auto& stroke : glyph.strokes) {
      PenPath path;
      for (const Point& p : stroke) path.push_back({left + (p.x - glyph.left) * scale, mark.at.y + p.y * scale});
      if (path.size() == 1) path.push_back(path.front());
      add_clipped(path, window, paths);
    }
  }
}

}  // namespace

void add_pen_paths(const Mark& mark, const Box* window, const HersheyFont* font, std::vector<PenPath>& paths) {
  switch (mark.kind) {
    case MarkKind::stroke: {
      const Subpath& part = mark.parts.front();
      if (mark.dots_only && part.circle_radius == 0) {
        for (const Point& p : part.points) add_clipped({p, p}, window, paths);
        return;
      }
      PenPath path = outline_of(part);
      if (path.size() == 1) path.push_back(path.front());  // a dot where the pen went down
      if (mark.dashes.empty()) {
        add_clipped(path, window, paths);
      } else {
        add_dashes(path, mark.dashes, window, paths);
      }
      return;
    }
    case MarkKind::fill: add_hatching(mark, window, paths); return;
    case MarkKind::label:
      if (font) add_label(mark, window, *font, paths);
      return;
  }
}

}  // namespace mapsheet::render
