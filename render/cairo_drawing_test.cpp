#include "render/cairo_drawing.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "render/hpgl_reader.h"
#include "testing/fault_calls.h"
#include "testing/pty_driver.h"
#include "testing/temp_dir.h"

namespace mapsheet::render {
namespace {

constexpr double points_per_inch = 72.0;
constexpr double units_per_point = units_per_inch / points_per_inch;
constexpr double position_rounding = 0.5;  // plotter units: the files keep points to 1/1000 or finer
constexpr double colour_rounding = 0.01;

// ---- the vector pages, read back ----------------------------------------------------------------

struct PagePath {
  bool stroked = false;
  bool filled = false;
  Colour colour;
  std::vector<std::vector<Point>> subpaths;  // in plotter units; a curve's end points only
  bool curved = false;
};

struct VectorPage {
  double width_pt = 0;
  double height_pt = 0;
  std::vector<PagePath> paths;  // in drawing order, the glyph and clip shapes left out
  std::size_t glyphs = 0;
};

std::string attribute(const std::string& element, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const auto start = element.find(key);
  if (start == std::string::npos) return {};
  const auto end = element.find('"', start + key.size());
  return element.substr(start + key.size(), end - start - key.size());
}

std::vector<double> numbers_in(const std::string& text) {
  std::vector<double> numbers;
  static const std::regex number(R"([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it) {
    numbers.push_back(std::stod(it->str()));
  }
  return numbers;
}

std::optional<Colour> colour_of(const std::string& style, const std::string& property) {
  const std::regex rgb(property + R"(:rgb\(([0-9.]+)%,([0-9.]+)%,([0-9.]+)%\))");
  std::smatch match;
  if (!std::regex_search(style, match, rgb)) return std::nullopt;
  return Colour{std::stod(match[1]) / 100, std::stod(match[2]) / 100, std::stod(match[3]) / 100};
}

// The characters of the <text> elements (an entity is one), as the glyphs they show.
std::size_t text_characters(const std::string& body) {
  std::size_t characters = 0;
  for (std::size_t at = body.find("<text"); at != std::string::npos; at = body.find("<text", at + 1)) {
    const std::size_t start = body.find('>', at) + 1;
    const std::string text = body.substr(start, body.find("</text>", start) - start);
    for (std::size_t k = 0; k < text.size(); ++k) {
      if (text[k] == '&') k = text.find(';', k);
      ++characters;
    }
  }
  return characters;
}

// Reads the SVG of a page (written by the renderer, or by pdftocairo from the renderer's PDF): every
// path outside <defs>, its points through its transform and the page's view box from page points
// into plotter units; glyphs as cairo's <use> or as the characters of <text>.
VectorPage read_vector_page(const std::string& svg, const PageLayout& layout) {
  VectorPage page;
  const auto svg_start = svg.find("<svg");
  const std::string head = svg.substr(svg_start, svg.find('>', svg_start) - svg_start);
  page.width_pt = std::stod(attribute(head, "width"));
  page.height_pt = std::stod(attribute(head, "height"));
  std::vector<double> view{0, 0, page.width_pt, page.height_pt};
  if (const std::string box = attribute(head, "viewBox"); !box.empty()) view = numbers_in(box);
  const auto defs_end = svg.find("</defs>");
  const std::string body = svg.substr(defs_end != std::string::npos ? defs_end : svg_start + head.size());
  for (std::size_t at = body.find("<use"); at != std::string::npos; at = body.find("<use", at + 1)) ++page.glyphs;
  page.glyphs += text_characters(body);
  for (std::size_t at = body.find("<path"); at != std::string::npos; at = body.find("<path", at + 1)) {
    const std::string element = body.substr(at, body.find("/>", at) - at);
    const std::string style = attribute(element, "style");
    PagePath path;
    const auto stroke = colour_of(style, "stroke");
    const auto fill = colour_of(style, "fill");
    path.stroked = stroke.has_value();
    path.filled = fill.has_value();
    path.colour = stroke ? *stroke : fill.value_or(Colour{});
    std::vector<double> m{1, 0, 0, 1, 0, 0};
    if (const std::string transform = attribute(element, "transform"); !transform.empty()) m = numbers_in(transform);
    const auto to_units = [&](double x, double y) {
      const double page_x = (m[0] * x + m[2] * y + m[4] - view[0]) * page.width_pt / view[2];
      const double page_y = (m[1] * x + m[3] * y + m[5] - view[1]) * page.height_pt / view[3];
      return Point{layout.shown.min_x + page_x * units_per_point, layout.shown.max_y - page_y * units_per_point};
    };
    const std::string d = attribute(element, "d");
    static const std::regex command(R"(([MLCZ])([^MLCZ]*))");
    for (auto it = std::sregex_iterator(d.begin(), d.end(), command); it != std::sregex_iterator(); ++it) {
      const char letter = it->str(1)[0];
      const std::vector<double> values = numbers_in(it->str(2));
      if (letter == 'M') path.subpaths.emplace_back();
      if (letter == 'C') path.curved = true;
      if (letter == 'Z' || values.size() < 2) continue;
      path.subpaths.back().push_back(to_units(values[values.size() - 2], values.back()));
    }
    page.paths.push_back(std::move(path));
  }
  return page;
}

bool near(Point a, Point b) { return std::abs(a.x - b.x) <= position_rounding && std::abs(a.y - b.y) <= position_rounding; }

bool same_colour(Colour a, Colour b) {
  return std::abs(a.red - b.red) <= colour_rounding && std::abs(a.green - b.green) <= colour_rounding &&
         std::abs(a.blue - b.blue) <= colour_rounding;
}

bool same_points(const std::vector<Point>& drawn, const std::vector<Point>& expected) {
  if (drawn.size() < expected.size()) return false;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    if (!near(drawn[k], expected[k])) return false;
  }
  // A closed polygon may end with the point it started at, a dot with its point twice.
  for (std::size_t k = expected.size(); k < drawn.size(); ++k) {
    if (!near(drawn[k], expected.front()) && !near(drawn[k], expected.back())) return false;
  }
  return true;
}

// A circle drawn as curves: its end points lie on the circle around the centre.
bool same_circle(const std::vector<Point>& drawn, const Subpath& circle) {
  if (drawn.empty()) return false;
  const Point centre = circle.points.front();
  for (const Point& p : drawn) {
    if (std::abs(std::hypot(p.x - centre.x, p.y - centre.y) - circle.circle_radius) > position_rounding) return false;
  }
  return true;
}

bool draws(const PagePath& path, const Mark& mark) {
  if (!same_colour(path.colour, pen_colour(mark.pen))) return false;
  // cairo's SVG writes a fill and the stroke of the same path after it as one element.
  if (mark.kind == MarkKind::stroke ? !path.stroked : !path.filled) return false;
  std::size_t drawn = 0;
  for (const Subpath& part : mark.parts) {
    while (drawn < path.subpaths.size() && path.subpaths[drawn].size() == 1 && part.points.size() > 1) ++drawn;
    if (drawn >= path.subpaths.size()) return false;
    const bool same = part.circle_radius > 0 ? same_circle(path.subpaths[drawn], part)
                                             : same_points(path.subpaths[drawn], part.points);
    if (!same) return false;
    ++drawn;
  }
  return true;
}

// Every stroke and fill of the picture, in its order, has its path on the page in its pen's colour
// at its place; every label character has its glyph.
void expect_page_shows(const VectorPage& page, const Picture& picture) {
  std::size_t next = 0;
  std::size_t characters = 0;
  std::size_t labelled = 0;
  for (const Mark& mark : picture.marks) {
    if (mark.kind == MarkKind::label) {
      // A character whose cell lies beyond its window may be left out whole (the PDF is).
      labelled += mark.text.size();
      for (std::size_t k = 0; k < mark.text.size(); ++k) {
        const double start = mark.at.x + mark.pitch * static_cast<double>(k);
        const bool shown = mark.window == no_window ||
                           (start < picture.windows[static_cast<std::size_t>(mark.window)].max_x &&
                            start + mark.pitch > picture.windows[static_cast<std::size_t>(mark.window)].min_x);
        if (shown) ++characters;
      }
      continue;
    }
    std::size_t at = next;
    while (at < page.paths.size() && !draws(page.paths[at], mark)) ++at;
    ASSERT_LT(at, page.paths.size()) << "no path draws the mark of pen " << mark.pen << " from "
                                     << mark.parts.front().points.front().x << ","
                                     << mark.parts.front().points.front().y << " (path " << next << " on)";
    const bool edge_may_follow = mark.kind == MarkKind::fill && page.paths[at].stroked;
    next = edge_may_follow ? at : at + 1;
  }
  EXPECT_GE(page.glyphs, characters);
  EXPECT_LE(page.glyphs, labelled);
}

// ---- the plot file's own instructions, read apart from the renderer -----------------------------

struct Outline {
  int pen = 0;
  std::vector<Point> vertices;
};

// The area outlines plotmap writes ("PU;PA x, y ;" then "PD ; PA x,y ;" lines) and its plus signs
// ("PU;PA x,y;PR;", "PD", six lines of relative moves), each with the pen chosen before it.
std::vector<Outline> outlines_in(const std::string& plot) {
  std::vector<std::string> lines;
  static const std::regex line_end("\r\n|\r");
  for (auto it = std::sregex_token_iterator(plot.begin(), plot.end(), line_end, -1); it != std::sregex_token_iterator();
       ++it) {
    lines.push_back(*it);
  }
  static const std::regex pen(R"(SP\s*([0-9]+)\s*;)");
  static const std::regex move_to(R"(^PU;PA\s*(-?[0-9]+)\s*,\s*(-?[0-9]+)\s*;(PR;)?$)");
  static const std::regex draw_to(R"(^PD ; PA\s*(-?[0-9]+)\s*,\s*(-?[0-9]+)\s*;$)");
  std::vector<Outline> outlines;
  int current_pen = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::smatch match;
    if (std::regex_search(lines[k], match, pen)) current_pen = std::stoi(match[1]);
    if (!std::regex_match(lines[k], match, move_to) || current_pen == 0) continue;
    Point at{std::stod(match[1]), std::stod(match[2])};
    Outline outline{current_pen, {at}};
    if (match[3].matched) {
      if (k + 7 >= lines.size() || lines[k + 1] != "PD") continue;
      for (std::size_t line = k + 2; line < k + 8; ++line) {
        const std::vector<double> move = numbers_in(lines[line]);
        at = {at.x + move[0], at.y + move[1]};
        outline.vertices.push_back(at);
      }
    } else {
      for (std::size_t line = k + 1; line < lines.size() && std::regex_match(lines[line], match, draw_to); ++line) {
        outline.vertices.push_back({std::stod(match[1]), std::stod(match[2])});
      }
    }
    if (outline.vertices.size() > 1) outlines.push_back(std::move(outline));
  }
  return outlines;
}

void expect_page_draws_outlines(const VectorPage& page, const std::vector<Outline>& outlines) {
  for (const Outline& outline : outlines) {
    const bool found = std::any_of(page.paths.begin(), page.paths.end(), [&](const PagePath& path) {
      if (!path.stroked || !same_colour(path.colour, pen_colour(outline.pen))) return false;
      return std::any_of(path.subpaths.begin(), path.subpaths.end(), [&](const std::vector<Point>& drawn) {
        for (std::size_t start = 0; start + outline.vertices.size() <= drawn.size(); ++start) {
          const std::vector<Point> piece(drawn.begin() + static_cast<std::ptrdiff_t>(start),
                                         drawn.begin() + static_cast<std::ptrdiff_t>(start + outline.vertices.size()));
          if (same_points(piece, outline.vertices)) return true;
        }
        return false;
      });
    });
    EXPECT_TRUE(found) << "pen " << outline.pen << " outline from " << outline.vertices.front().x << ","
                       << outline.vertices.front().y;
  }
}

// ---- the plots ----------------------------------------------------------------------------------

std::string run_and_read(const std::string& command) {
  std::string output;
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) output.append(buffer, n);
  return output;
}

// plotmap in batch mode on one of its posting fixtures; the plot file it writes.
std::string posting_plot(const std::string& fixture, const std::vector<std::string>& files) {
  testing::TempDir dir;
  const std::string from = std::string(PLOTMAP_TESTDATA) + "/posting/" + fixture + "/";
  for (const std::string& file : files) testing::write_file(dir.file(file), testing::read_file(from + file));
  testing::ConsoleSession session(testing::ProgramLaunch{{PLOTMAP_PROGRAM}, {"MAPSHEET_SOUND=none"}, dir.path()},
                                  testing::ConsoleKind::pipes);
  session.send("Y\nANSWERS.TXT\n\n");  // one key for the trapped failure each fixture shows
  session.close_input();
  EXPECT_EQ(session.wait_exit(), 4) << session.screen();  // the plot is whole; a file set ended on a failure
  return testing::read_file(dir.file("PLOT.PLT"));
}

struct NamedPlot {
  std::string name;
  std::string stream;
};

// The demo in a directory of its own: the plot file it writes, and its PDF and PNG beside it.
struct Demo {
  testing::TempDir dir;
  std::string work = dir.file("demo");
  int status = -1;
  std::string screen;
};

const Demo& demo() {
  static Demo run;
  static const bool done = [] {
    testing::ConsoleSession session(
        testing::ProgramLaunch{{"/bin/bash", DEMO_SCRIPT, run.dir.path(), PROGRAM_DIR}, {}, {}},
        testing::ConsoleKind::pipes);
    session.close_input();
    run.status = session.wait_exit(60000);
    run.screen = session.screen();
    return true;
  }();
  static_cast<void>(done);
  return run;
}

std::vector<NamedPlot> plots() {
  return {
      {"views (CR LF)", testing::read_file(std::string(RENDER_TOOLS_TESTDATA) + "/views.plt")},
      {"views (CR)", testing::read_file(std::string(RENDER_TOOLS_TESTDATA) + "/views_cr.plt")},
      {"posting records", posting_plot("records", {"ANSWERS.TXT", "POINTS.PTS", "AREAS.SAF"})},
      {"posting areas", posting_plot("areas", {"ANSWERS.TXT", "ALL.PTS", "ONE.PTS", "AREAS.SAF"})},
      {"demo", testing::read_file(demo().work + "/DEMO.PLT")},
  };
}

TEST(draw_page, svg_and_pdf_draw_every_stroke_and_fill_at_its_place_on_a_page_of_the_plots_size) {
  for (const NamedPlot& plot : plots()) {
    SCOPED_TRACE(plot.name);
    const Picture picture = read_plot(plot.stream);
    ASSERT_FALSE(picture.marks.empty());
    const PageLayout layout = *lay_out_page(plot_extent(picture), std::nullopt);
    const double width_pt = plot_extent(picture).width() / units_per_point;
    const double height_pt = plot_extent(picture).height() / units_per_point;
    testing::TempDir dir;

    ASSERT_EQ(draw_page(picture, layout, {dir.file("plot.svg"), PageFormat::svg}), "");
    const VectorPage svg = read_vector_page(testing::read_file(dir.file("plot.svg")), layout);
    EXPECT_NEAR(svg.width_pt, width_pt, 0.01);
    EXPECT_NEAR(svg.height_pt, height_pt, 0.01);
    expect_page_shows(svg, picture);
    const std::vector<Outline> outlines = outlines_in(plot.stream);
    EXPECT_FALSE(outlines.empty());  // every plot has its tick marks at least
    expect_page_draws_outlines(svg, outlines);

    ASSERT_EQ(draw_page(picture, layout, {dir.file("plot.pdf"), PageFormat::pdf}), "");
    const std::string info = run_and_read("pdfinfo '" + dir.file("plot.pdf") + "'");
    std::smatch size;
    ASSERT_TRUE(std::regex_search(info, size, std::regex(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)"))) << info;
    EXPECT_NEAR(std::stod(size[1]), width_pt, 0.01);
    EXPECT_NEAR(std::stod(size[2]), height_pt, 0.01);
    // poppler's own reading of the PDF, written out as SVG at the page's size and place.
    run_and_read("pdftocairo -svg -noshrink -nocenter '" + dir.file("plot.pdf") + "' '" + dir.file("pdf.svg") + "'");
    const VectorPage pdf = read_vector_page(testing::read_file(dir.file("pdf.svg")), layout);
    expect_page_shows(pdf, picture);
    expect_page_draws_outlines(pdf, outlines);
  }
}

TEST(demo, leaves_a_pdf_of_the_plots_size_and_a_png_beside_the_plot_file) {
  ASSERT_EQ(demo().status, 0) << demo().screen;
  const Picture picture = read_plot(testing::read_file(demo().work + "/DEMO.PLT"));
  const PageLayout layout = *lay_out_page(plot_extent(picture), std::nullopt);
  const std::string info = run_and_read("pdfinfo '" + demo().work + "/DEMO.pdf'");
  std::smatch size;
  ASSERT_TRUE(std::regex_search(info, size, std::regex(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)"))) << info;
  EXPECT_NEAR(std::stod(size[1]), layout.width_in * points_per_inch, 0.01);
  EXPECT_NEAR(std::stod(size[2]), layout.height_in * points_per_inch, 0.01);
  const std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> png(
      cairo_image_surface_create_from_png((demo().work + "/DEMO.png").c_str()), cairo_surface_destroy);
  ASSERT_EQ(cairo_surface_status(png.get()), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(png.get()), png_size(layout, 50).width);
  EXPECT_EQ(cairo_image_surface_get_height(png.get()), png_size(layout, 50).height);
}

// hp2xx, an HP-GL viewer of its own, reads the plots plotmap writes: it must know every instruction
// in them but the curve generator CV (which HP-GL/2 dropped) and the device-control sequences.
TEST(hp2xx, knows_every_instruction_of_the_demo_and_posting_plots_but_cv_and_device_control) {
  if (run_and_read("command -v hp2xx").empty()) GTEST_SKIP() << "hp2xx is not installed";
  for (const NamedPlot& plot : plots()) {
    if (plot.name.starts_with("views")) continue;  // the viewer fixtures hold an unknown instruction on purpose
    SCOPED_TRACE(plot.name);
    testing::TempDir dir;
    testing::write_file(dir.file("plot.plt"), plot.stream);
    const std::string report =
        run_and_read("hp2xx -m svg -f '" + dir.file("hp2xx.svg") + "' '" + dir.file("plot.plt") + "' 2>&1");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(report, match, std::regex(R"(HPGL command\(s\) ignored: ([0-9]+))"))) << report;
    const std::size_t ignored = std::stoul(match[1]);
    std::size_t named = 0;
    static const std::regex named_ignore(R"(([A-Z][A-Z]): ignored)");
    for (auto it = std::sregex_iterator(report.begin(), report.end(), named_ignore); it != std::sregex_iterator(); ++it) {
      EXPECT_EQ(it->str(1), "CV") << report;
      ++named;
    }
    const auto device_controls = static_cast<std::size_t>(std::count(plot.stream.begin(), plot.stream.end(), '\x1b'));
    EXPECT_LE(ignored, named + device_controls) << report;
    EXPECT_NE(report.find("Unexpected event(s):  0"), std::string::npos) << report;
  }
}

struct Pixel {
  int red;
  int green;
  int blue;
};

Pixel pixel_at(cairo_surface_t* png, int x, int y) {
  const unsigned char* row = cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
  std::uint32_t value;
  std::memcpy(&value, row + 4 * x, sizeof value);
  return {static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff), static_cast<int>(value & 0xff)};
}

TEST(draw_page, png_has_the_size_of_the_plot_at_its_resolution_and_the_pens_colours) {
  const Picture picture = read_plot(testing::read_file(std::string(RENDER_TOOLS_TESTDATA) + "/views.plt"));
  const PageLayout layout = *lay_out_page(plot_extent(picture), std::nullopt);  // the window, 1800 by 1400
  testing::TempDir dir;
  constexpr double dpi = 254;  // 10 pixels a millimetre, 0.25 mm (10 plotter units) a pixel
  ASSERT_EQ(draw_page(picture, layout, {dir.file("plot.png"), PageFormat::png, dpi}), "");
  const std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> png(
      cairo_image_surface_create_from_png(dir.file("plot.png").c_str()), cairo_surface_destroy);
  ASSERT_EQ(cairo_surface_status(png.get()), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(png.get()), 450);
  EXPECT_EQ(cairo_image_surface_get_height(png.get()), 350);
  const auto at_units = [&](double x, double y) {
    return pixel_at(png.get(), static_cast<int>((x - layout.shown.min_x) / 4), static_cast<int>((layout.shown.max_y - y) / 4));
  };
  struct Expected {
    const char* what;
    Point at;
    Pixel colour;
  };
  const Expected cases[] = {
      {"the middle of the filled square, pen 2", {-300, 200}, {204, 0, 0}},
      {"the middle of the filled circle, pen 3", {300, -400}, {0, 128, 0}},
      {"the tick's centre, pen 1", {-600, -400}, {0, 0, 0}},
      {"the middle of the edged diamond: not filled", {-300, -200}, {255, 255, 255}},
      {"a corner far from everything", {850, 650}, {255, 255, 255}},
  };
  for (const Expected& c : cases) {
    const Pixel pixel = at_units(c.at.x, c.at.y);
    EXPECT_NEAR(pixel.red, c.colour.red, 2) << c.what;
    EXPECT_NEAR(pixel.green, c.colour.green, 2) << c.what;
    EXPECT_NEAR(pixel.blue, c.colour.blue, 2) << c.what;
  }
}

TEST(draw_page, refuses_a_page_beyond_what_a_pdf_or_png_may_be_and_leaves_no_file) {
  const Picture picture = read_plot("IN;SP1;PA0,0;PD 300000,1000;");
  const PageLayout layout = *lay_out_page(plot_extent(picture), std::nullopt);
  testing::TempDir dir;
  EXPECT_NE(draw_page(picture, layout, {dir.file("big.pdf"), PageFormat::pdf}), "");
  const Picture wide = read_plot("IN;SP1;PA0,0;PD 100000,100000;");
  EXPECT_NE(draw_page(wide, *lay_out_page(plot_extent(wide), std::nullopt), {dir.file("big.png"), PageFormat::png, 2400}), "");
  EXPECT_FALSE(testing::file_exists(dir.file("big.pdf")));
  EXPECT_FALSE(testing::file_exists(dir.file("big.png")));
}

// Each write, sync and close of a picture failing in turn, in every kind: the old picture stays
// whole and no part-written file is left beside it.
TEST(draw_page, a_failing_write_keeps_the_previous_picture) {
  const Picture picture = read_plot(testing::read_file(std::string(RENDER_TOOLS_TESTDATA) + "/views.plt"));
  const PageLayout layout = *lay_out_page(plot_extent(picture), std::nullopt);
  for (const auto& [name, format] : {std::pair{"plot.pdf", PageFormat::pdf}, std::pair{"plot.svg", PageFormat::svg},
                                     std::pair{"plot.png", PageFormat::png}}) {
    testing::TempDir dir;
    const std::string path = dir.file(name);
    for (const testing::Call call : {testing::Call::write, testing::Call::fsync, testing::Call::close}) {
      const int calls = testing::count_calls(call, [&] { ASSERT_EQ(draw_page(picture, layout, {path, format}), ""); }, name);
      ASSERT_GT(calls, 0) << name;
      for (int nth = 1; nth <= calls; ++nth) {
        SCOPED_TRACE(std::string(name) + " call " + std::to_string(static_cast<int>(call)) + " #" + std::to_string(nth));
        testing::write_file(path, "the previous picture");
        {
          testing::ScopedFault fault(testing::Fault{.call = call, .nth = nth, .error = ENOSPC, .path_part = name});
          EXPECT_NE(draw_page(picture, layout, {path, format}), "");
        }
        EXPECT_EQ(testing::read_file(path), "the previous picture");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator{}), 1);
      }
    }
  }
}

// A run killed while it writes leaves the previous picture under the picture's name.
TEST(draw_page, a_run_killed_while_writing_leaves_the_previous_picture) {
  const Picture picture = read_plot(testing::read_file(std::string(RENDER_TOOLS_TESTDATA) + "/views.plt"));
  const PageLayout layout = *lay_out_page(plot_extent(picture), std::nullopt);
  testing::TempDir dir;
  const std::string path = dir.file("plot.pdf");
  testing::write_file(path, "the previous picture");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    textio::SystemCalls calls = textio::system_calls();
    calls.fsync = [](int) -> int {  // the picture is all written: the kill comes before it is in place
      ::raise(SIGKILL);
      return -1;
    };
    textio::ScopedSystemCalls killed(calls);
    draw_page(picture, layout, {path, PageFormat::pdf});
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(testing::read_file(path), "the previous picture");
}

}  // namespace
}  // namespace mapsheet::render
