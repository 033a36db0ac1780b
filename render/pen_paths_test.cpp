#include "render/pen_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace mapsheet::render {
namespace {

// The paths in a line: "0,0 10,0 | 15,0 25,0".
std::string describe(const std::vector<PenPath>& paths) {
  std::string text;
  for (const PenPath& path : paths) {
    if (!text.empty()) text += " |";
    for (const Point& p : path) {
      char point[48];
      std::snprintf(point, sizeof point, " %g,%g", p.x, p.y);
      text += point;
    }
  }
  return text;
}

Mark stroke(std::vector<Point> points, std::vector<double> dashes = {}, bool dots = false) {
  Mark mark;
  mark.parts.push_back({std::move(points), 0});
  mark.dashes = std::move(dashes);
  mark.dots_only = dots;
  return mark;
}

TEST(add_pen_paths, draws_strokes_dashes_and_dots_as_a_pen_does_cut_at_the_window) {
  const Box window{0, 0, 100, 100};
  struct Case {
    const char* what;
    Mark mark;
    const Box* window;
    std::string paths;
  };
  const Case cases[] = {
      {"a solid stroke as it is", stroke({{0, 0}, {10, 0}, {10, 10}}), nullptr, " 0,0 10,0 10,10"},
      {"a dot where the pen went down", stroke({{5, 5}}), nullptr, " 5,5 5,5"},
      {"dashes from the path's start, on over its corner", stroke({{0, 0}, {20, 0}, {20, 20}}, {10, 5}), nullptr,
       " 0,0 10,0 | 15,0 20,0 20,5 | 20,10 20,20"},
      {"a dash of no length is a dot", stroke({{0, 0}, {30, 0}}, {10, 5, 0, 5}), nullptr,
       " 0,0 10,0 | 15,0 15,0 | 20,0 30,0"},
      {"line type 0: a dot at each point", stroke({{0, 0}, {0, 0}, {10, 0}}, {}, true), nullptr,
       " 0,0 0,0 | 0,0 0,0 | 10,0 10,0"},
      {"cut where it leaves the window and again where it comes back", stroke({{50, 50}, {150, 50}, {150, 80}, {50, 80}}),
       &window, " 50,50 100,50 | 100,80 50,80"},
      {"a dot outside the window is left out", stroke({{150, 150}}), &window, ""},
  };
  for (const Case& c : cases) {
    std::vector<PenPath> paths;
    add_pen_paths(c.mark, c.window, nullptr, paths);
    EXPECT_EQ(describe(paths), c.paths) << c.what;
  }
}

TEST(add_pen_paths, hatches_a_fill_even_odd_a_pens_width_apart) {
  Mark fill;
  fill.kind = MarkKind::fill;
  fill.parts.push_back({{{0, 0}, {48, 0}, {48, 48}, {0, 48}}, 0});
  fill.parts.push_back({{{12, 12}, {36, 12}, {36, 36}, {12, 36}}, 0});  // a hole: even-odd
  std::vector<PenPath> paths;
  add_pen_paths(fill, nullptr, nullptr, paths);
  EXPECT_EQ(describe(paths), " 0,6 48,6 | 48,18 36,18 | 12,18 0,18 | 0,30 12,30 | 36,30 48,30 | 48,42 0,42");
}

TEST(add_pen_paths, draws_a_circle_as_chords_close_to_it) {
  Mark circle = stroke({{100, 100}});
  circle.parts.front().circle_radius = 25;
  std::vector<PenPath> paths;
  add_pen_paths(circle, nullptr, nullptr, paths);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths.front().front(), paths.front().back());
  for (std::size_t k = 1; k < paths.front().size(); ++k) {
    const Point a = paths.front()[k - 1];
    const Point b = paths.front()[k];
    EXPECT_NEAR(std::hypot(a.x - 100, a.y - 100), 25, 1e-9);
    EXPECT_GE(std::hypot((a.x + b.x) / 2 - 100, (a.y + b.y) / 2 - 100), 25 - 0.1 - 1e-9);  // the chord's middle
  }
}

}  // namespace
}  // namespace mapsheet::render
