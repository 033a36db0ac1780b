#include "render/plotter_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "render/hpgl_reader.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace mapsheet::render {
namespace {

constexpr double one_unit = 1.0;  // 0.025 mm

using PenPaths = std::map<int, std::vector<PenPath>>;  // by pen, in drawing order

std::string attribute(const std::string& element, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const auto start = element.find(key);
  if (start == std::string::npos) return {};
  return element.substr(start + key.size(), element.find('"', start + key.size()) - start - key.size());
}

struct PlotterSvg {
  std::string width;
  std::string height;
  std::vector<std::string> layers;  // the layers' labels, in the file's order
  PenPaths paths;                   // in plotter units, y up
};

// Reads the plotter SVG back: its size, its pen layers and every path of each.
PlotterSvg read_plotter_svg(const std::string& svg) {
  PlotterSvg read;
  const std::string head = svg.substr(svg.find("<svg"), svg.find('>', svg.find("<svg")) - svg.find("<svg"));
  read.width = attribute(head, "width");
  read.height = attribute(head, "height");
  static const std::regex number(R"([-+]?[0-9]*\.?[0-9]+)");
  for (std::size_t at = svg.find("<g "); at != std::string::npos; at = svg.find("<g ", at + 1)) {
    const std::string group = svg.substr(at, svg.find('>', at) - at);
    EXPECT_EQ(attribute(group, "inkscape:groupmode"), "layer");
    read.layers.push_back(attribute(group, "inkscape:label"));
    const int pen = std::stoi(read.layers.back());
    const std::size_t end = svg.find("</g>", at);
    for (std::size_t p = svg.find("<path", at); p < end; p = svg.find("<path", p + 1)) {
      const std::string d = attribute(svg.substr(p, svg.find("/>", p) - p), "d");
      std::vector<double> values;
      std::vector<char> commands;
      for (std::size_t k = 0; k < d.size(); ++k) {
        if (d[k] == 'M' || d[k] == 'L') commands.push_back(d[k]);
      }
      for (auto it = std::sregex_iterator(d.begin(), d.end(), number); it != std::sregex_iterator(); ++it)
        values.push_back(std::stod(it->str()));
      EXPECT_EQ(values.size(), 2 * commands.size()) << d;
      for (std::size_t k = 0; k < commands.size(); ++k) {
        if (commands[k] == 'M') read.paths[pen].emplace_back();
        read.paths[pen].back().push_back({values[2 * k], -values[2 * k + 1]});
      }
    }
  }
  return read;
}

bool near(Point a, Point b, double within) { return std::abs(a.x - b.x) <= within && std::abs(a.y - b.y) <= within; }

bool inside(Point p, const Box& box) {
  return p.x >= box.min_x && p.x <= box.max_x && p.y >= box.min_y && p.y <= box.max_y;
}

// Every solid stroke the plot draws inside its window is one of its pen's paths, point for point
// within `within`, and in the plot's order among that pen's paths.
void expect_solid_strokes_in_order(const Picture& picture, const PenPaths& paths, double within) {
  std::map<int, std::size_t> next;
  for (const Mark& mark : picture.marks) {
    if (mark.kind != MarkKind::stroke || !mark.dashes.empty() || mark.dots_only ||
        mark.parts.front().circle_radius > 0)
      continue;
    const std::vector<Point>& points = mark.parts.front().points;
    if (mark.window != no_window &&
        !std::all_of(points.begin(), points.end(),
                     [&](Point p) { return inside(p, picture.windows[static_cast<std::size_t>(mark.window)]); }))
      continue;
    const auto pen = paths.find(mark.pen);
    ASSERT_NE(pen, paths.end()) << "no layer for pen " << mark.pen;
    std::size_t& at = next[mark.pen];
    const auto same = [&](const PenPath& path) {
      if (path.size() != std::max<std::size_t>(points.size(), 2)) return false;
      for (std::size_t k = 0; k < path.size(); ++k) {
        if (!near(path[k], points[std::min(k, points.size() - 1)], within)) return false;
      }
      return true;
    };
    while (at < pen->second.size() && !same(pen->second[at])) ++at;
    ASSERT_LT(at, pen->second.size()) << "pen " << mark.pen << ": no path from " << points.front().x << ","
                                      << points.front().y << " in order";
    ++at;
  }
}

double distance_to(Point p, const std::vector<Point>& line) {
  double nearest = HUGE_VAL;
  for (std::size_t k = 1; k < line.size(); ++k) {
    const Point a = line[k - 1];
    const Point b = line[k];
    const double length2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    const double t =
        length2 == 0 ? 0 : std::clamp(((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / length2, 0.0, 1.0);
    nearest = std::min(nearest, std::hypot(p.x - (a.x + t * (b.x - a.x)), p.y - (a.y + t * (b.y - a.y))));
  }
  return nearest;
}

bool inside_even_odd(Point p, const Mark& fill) {
  bool in = false;
  for (const Subpath& part : fill.parts) {
    const std::vector<Point>& v = part.points;
    if (part.circle_radius > 0) {
      if (std::hypot(p.x - v.front().x, p.y - v.front().y) < part.circle_radius) in = !in;
      continue;
    }
    for (std::size_t k = 0, j = v.size() - 1; k < v.size(); j = k++) {
      if ((v[k].y > p.y) != (v[j].y > p.y) && p.x < (v[j].x - v[k].x) * (p.y - v[k].y) / (v[j].y - v[k].y) + v[k].x)
        in = !in;
    }
  }
  return in;
}

const std::string views = testing::read_file(std::string(RENDER_TOOLS_TESTDATA) + "/views.plt");
// A plot plotmap wrote: three file sets' symbols, labels and outlines.
const std::string posting = testing::read_file(std::string(PLOTMAP_TESTDATA) + "/three_file_sets.plt");
// Three pens taken in turn, a dashed outline, a filled polygon and a window that cuts a stroke.
const std::string pens_in_turn =
    "IN;SP1;PA0,0;PD1000,0;SP2;PD1000,1000;SP1;PD0,1000;SP3;LT2,2;PD0,0;LT;PM0;PA200,200;PD800,200,800,800;PM2;FP;"
    "IW 100,100,900,900;SP2;PA 500,500;PD 1500,500;PA 200,300;PD 300,300;IW;SP1;PA 0,0;PD 10,10;";

struct Written {
  std::string why;
  std::string text;
};

template <typename Page>
Written write_page(const std::string& plot, const std::string& name) {
  testing::TempDir dir;
  const Picture picture = read_plot(plot);
  Page page(dir.file(name));
  for (const Mark& mark : picture.marks) page.take(mark, picture);
  Written written{page.finish(*lay_out_page(plot_extent(picture), std::nullopt)), {}};
  if (written.why.empty()) written.text = testing::read_file(dir.file(name));
  return written;
}

TEST(plotter_svg, has_a_layer_per_pen_with_its_strokes_in_drawing_order_at_true_size) {
  for (const std::string& plot : {views, posting, pens_in_turn}) {
    SCOPED_TRACE(plot.substr(0, 40));
    const Picture picture = read_plot(plot);
    const Written written = write_page<PlotterSvgPage>(plot, "plot.svg");
    ASSERT_EQ(written.why, "");
    const PlotterSvg svg = read_plotter_svg(written.text);
    const PageLayout layout = *lay_out_page(plot_extent(picture), std::nullopt);
    EXPECT_NEAR(std::stod(svg.width), layout.width_in * mm_per_inch, 1e-3);
    EXPECT_EQ(svg.width.substr(svg.width.size() - 2), "mm");
    EXPECT_NEAR(std::stod(svg.height), layout.height_in * mm_per_inch, 1e-3);
    for (const std::string& layer : svg.layers) EXPECT_EQ(layer, std::to_string(std::stoi(layer)) + " pen " + std::to_string(std::stoi(layer)));
    EXPECT_TRUE(std::is_sorted(svg.layers.begin(), svg.layers.end()));
    EXPECT_EQ(written.text.find("fill=\"rgb"), std::string::npos) << "strokes only";
    expect_solid_strokes_in_order(picture, svg.paths, one_unit);
    // Dashes lie on their stroke; hatching inside its fill; a label's strokes in its character
    // cells, as tall as its capitals (the descenders below); nothing outside its window.
    std::string why;
    const std::optional<HersheyFont> font = read_hershey_font(hershey_font_path(), why);
    ASSERT_TRUE(font) << why;
    for (const Mark& mark : picture.marks) {
      const Box* window = mark.window == no_window ? nullptr : &picture.windows[static_cast<std::size_t>(mark.window)];
      std::vector<PenPath> drawn;
      add_pen_paths(mark, window, &*font, drawn);
      if (mark.kind == MarkKind::label) {
        EXPECT_FALSE(drawn.empty());
        double top = mark.at.y;
        for (const PenPath& path : drawn) {
          for (const Point& p : path) {
            EXPECT_GE(p.x, mark.at.x);
            EXPECT_LE(p.x, mark.at.x + mark.pitch * static_cast<double>(mark.text.size()));
            EXPECT_GE(p.y, mark.at.y - mark.cap_height / 2);
            top = std::max(top, p.y);
          }
        }
        EXPECT_NEAR(top, mark.at.y + mark.cap_height, mark.cap_height / 10) << mark.text;
      }
      for (const PenPath& path : drawn) {
        for (const Point& p : path) {
          if (window) {
            EXPECT_TRUE(inside(p, *window));
          }
          if (mark.kind == MarkKind::stroke && mark.parts.front().circle_radius == 0) {
            EXPECT_LE(distance_to(p, mark.parts.front().points.size() > 1 ? mark.parts.front().points
                                                                           : std::vector<Point>{p, p}),
                      one_unit);
          }
        }
        if (mark.kind == MarkKind::fill && path.size() == 2) {
          EXPECT_TRUE(inside_even_odd({(path[0].x + path[1].x) / 2, path[0].y}, mark));
        }
      }
    }
  }
}

TEST(hpgl2, draws_the_same_pen_paths_with_no_instruction_the_dialects_do_not_share) {
  for (const std::string& plot : {views, posting, pens_in_turn}) {
    SCOPED_TRACE(plot.substr(0, 40));
    const Written written = write_page<Hpgl2Page>(plot, "plot.hpgl");
    ASSERT_EQ(written.why, "");
    EXPECT_EQ(written.text.substr(0, 3), "IN;");
    for (const char* old : {"\x1b", "LT", "PM", "FP", "EP", "LB", "DT", "CV", "CI", "SI", "IW", "RO", "."})
      EXPECT_EQ(written.text.find(old), std::string::npos) << old;
    const Picture read_back = read_plot(written.text);
    EXPECT_TRUE(read_back.problems.empty());
    EXPECT_TRUE(read_back.skipped.empty());
    PenPaths paths;
    for (const Mark& mark : read_back.marks) paths[mark.pen].push_back(mark.parts.front().points);
    expect_solid_strokes_in_order(read_plot(plot), paths, one_unit);
  }
}

TEST(plotter_svg, a_label_without_its_font_is_told_and_the_old_file_stays) {
  testing::ScopedEnv font(hershey_font_setting, "/nonexistent/rowmans.jhf");
  testing::TempDir dir;
  testing::write_file(dir.file("plot.svg"), "the previous plot");
  const Picture picture = read_plot("IN;SP1;PA0,0;LBmap\x03");
  PlotterSvgPage page(dir.file("plot.svg"));
  for (const Mark& mark : picture.marks) page.take(mark, picture);
  const std::string why = page.finish(*lay_out_page(plot_extent(picture), std::nullopt));
  EXPECT_NE(why.find("no Hershey font /nonexistent/rowmans.jhf (Debian package hershey-fonts-data"), std::string::npos)
      << why;
  EXPECT_EQ(testing::read_file(dir.file("plot.svg")), "the previous plot");
}

}  // namespace
}  // namespace mapsheet::render
