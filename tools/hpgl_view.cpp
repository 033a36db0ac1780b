// hpgl_view: draws an HP-GL plot file as an SVG picture, for looking at a plot without a plotter.
//
//   hpgl_view PLOT.PLT OUT.SVG
//
// Reads the instruction stream plotmap writes (to a plot file or, as recorded by plotter_sim, to
// the online plotter) and writes what a pen plotter would draw: pen strokes in the pen's colour,
// dashed line types, filled and edged polygons, circles and labels, clipped to the input window,
// which is drawn as a thin grey frame. Plotter units (1016 per inch) are the SVG's user units, y
// flipped so that up on the plotter is up in the picture; width and height are in millimetres.
//
// What the viewer takes from the stream and what it decides itself:
// - The first end mark (character 26) ends the stream. ESC . device-control instructions are
//   skipped; IP, VS, CV and FT are accepted and change nothing (there is no scaling, and every
//   fill is solid). Unknown instructions are skipped to the next ';'. An instruction with a
//   parameter too large for the plotter is ignored, as the plotter ignores it.
// - RO 90 is not drawn: the picture shows the plotter's own frame, the one every coordinate of the
//   stream is written in, and the SVG title says the sheet was plotted rotated.
// - Line types 1 to 6 use the plotter's patterns (negative types alike, not fitted to each line),
//   type 0 draws like type 1. The pattern length is a percentage of the distance from P1 to P2,
//   taken as the diagonal of the input window or of an A-size sheet, whichever is longer.
// - Polygon fills use every point of the polygon, edges only its pen-down sides; CI draws a true
//   circle around the pen, not its chords. Labels are SVG text at the pen, cap height and
//   character pitch from SI. Mnemonics are taken in either case.
//
// Exit status: 0 when the picture is written, 2 for a bad command line, 1 when the plot file
// cannot be read or the picture cannot be written (no partial picture is left behind).

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mapsheet::tools {
namespace {

constexpr char end_mark = 26;
constexpr char escape = 27;
constexpr char default_terminator = 3;  // ETX, the label terminator until DT changes it
constexpr double units_per_cm = 400.0;  // 1016 plotter units per inch
constexpr double mm_per_unit = 0.025;
constexpr double default_char_width_cm = 0.19;  // the plotter's size after IN
constexpr double default_char_height_cm = 0.27;
constexpr double char_pitch_per_width = 1.5;  // a character cell is 1.5 widths wide ...
constexpr double line_pitch_per_height = 2.0;  // ... and 2 heights high
constexpr double cap_height_per_em = 0.72;     // SVG font size that gives the plotter's cap height
constexpr double default_pattern_percent = 4.0;
constexpr double a_size_p1_p2_width = 10000.0;  // P1 to P2 on an A-size sheet, before any window
constexpr double a_size_p1_p2_height = 7200.0;
constexpr double largest_parameter = 1073741823.0;  // 2^30 - 1, the plotter's parameter range
constexpr int largest_line_type = 6;
constexpr double stroke_width = 12.0;  // about 0.3 mm
constexpr double frame_width = 4.0;
constexpr double smallest_margin = 100.0;
constexpr double margin_per_size = 0.02;
constexpr std::string_view frame_colour = "#a0a0a0";
constexpr std::string_view parameter_separators = " ,\r\n\t";
constexpr std::string_view device_control_parameters = "0123456789;+-.";

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Box {
  double min_x = 0;
  double min_y = 0;
  double max_x = 0;
  double max_y = 0;
};

// One part of a polygon or one stroke: its points and, per point after the first, whether the side
// to it was drawn with the pen down; or a whole circle around its one point.
struct Subpath {
  std::vector<Point> points;
  std::vector<bool> pen_down;
  double circle_radius = 0;  // > 0: a circle (units)
};

enum class Kind { stroke, fill, text };

// One thing on the sheet, in drawing order, with the window that clips it (-1: none).
struct Element {
  Kind kind = Kind::stroke;
  int pen = 0;
  int window = -1;
  std::string dash;                 // stroke: the SVG dash array, empty for solid
  std::vector<Subpath> paths;       // stroke: one polyline; fill: the subpolygons
  std::string text;                 // text: the characters of one label line
  Point at;                         // text: start of the baseline
  double height = 0;                // text: cap height (units)
  double pitch = 0;                 // text: character pitch (units)
};

struct Drawing {
  std::vector<Element> elements;
  std::vector<Box> windows;
  double rotation = 0;  // the last non-zero RO angle, only noted in the title
};

// What the plotter keeps between instructions.
struct PlotterState {
  Point at;
  bool pen_down = false;
  bool relative = false;
  int pen = 0;
  char terminator = default_terminator;
  double char_width_cm = default_char_width_cm;
  double char_height_cm = default_char_height_cm;
  std::string dash;
  int window = -1;
  bool polygon_mode = false;
  std::vector<Subpath> polygon;
};

std::string number(double value) {
  constexpr double plain_form_limit = 1e15;  // beyond it the exponent form keeps the text short
  char text[64];
  if (std::abs(value) >= plain_form_limit) {
    std::snprintf(text, sizeof text, "%.6e", value);
    return text;
  }
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string result = text;
  while (result.back() == '0') result.pop_back();
  if (result.back() == '.') result.pop_back();
  if (result == "-0") result = "0";
  return result;
}

// The sheet is at least A-size and at least as large as the window drawn on it.
double p1_p2_distance(const Drawing& drawing, const PlotterState& state) {
  const double a_size = std::hypot(a_size_p1_p2_width, a_size_p1_p2_height);
  if (state.window < 0) return a_size;
  const Box& window = drawing.windows[static_cast<std::size_t>(state.window)];
  return std::max(a_size, std::hypot(window.max_x - window.min_x, window.max_y - window.min_y));
}

// The plotter's line-type patterns, in percent of the pattern length: dash, gap, dash, gap ...
std::span<const double> line_type_pattern(int type) {
  static constexpr double dots[] = {0, 100};
  static constexpr double half_dashes[] = {50, 50};
  static constexpr double long_dashes[] = {70, 30};
  static constexpr double dash_dot[] = {80, 10, 0, 10};
  static constexpr double dash_short_dash[] = {70, 10, 10, 10};
  static constexpr double dash_two_short_dashes[] = {50, 10, 10, 10, 10, 10};
  switch (std::abs(type)) {
    case 2: return half_dashes;
    case 3: return long_dashes;
    case 4: return dash_dot;
    case 5: return dash_short_dash;
    case 6: return dash_two_short_dashes;
    default: return dots;
  }
}

void start_stroke(Drawing& drawing, const PlotterState& state, Point from) {
  Element element;
  element.kind = Kind::stroke;
  element.pen = state.pen;
  element.window = state.window;
  element.dash = state.dash;
  element.paths.push_back({{from}, {false}});
  drawing.elements.push_back(std::move(element));
}

// Continues the last stroke when it ends at `from` in the same style, so that dash patterns run on
// over the sides of an outline as the plotter's do; otherwise starts a new one there.
void stroke_from(Drawing& drawing, const PlotterState& state, Point from) {
  if (!drawing.elements.empty()) {
    const Element& last = drawing.elements.back();
    if (last.kind == Kind::stroke && last.pen == state.pen && last.window == state.window &&
        last.dash == state.dash && last.paths.front().points.back() == from) {
      return;
    }
  }
  start_stroke(drawing, state, from);
}

void draw_side(Drawing& drawing, const PlotterState& state, Point from, Point to) {
  if (state.pen <= 0) return;
  stroke_from(drawing, state, from);
  Subpath& line = drawing.elements.back().paths.front();
  line.points.push_back(to);
  line.pen_down.push_back(true);
}

void move_pen(Drawing& drawing, PlotterState& state, Point to) {
  if (state.polygon_mode) {
    state.polygon.back().points.push_back(to);
    state.polygon.back().pen_down.push_back(state.pen_down);
  } else if (state.pen_down) {
    draw_side(drawing, state, state.at, to);
  }
  state.at = to;
}

void move_through(Drawing& drawing, PlotterState& state, const std::vector<double>& parameters) {
  for (std::size_t k = 0; k + 1 < parameters.size(); k += 2) {
    Point to{parameters[k], parameters[k + 1]};
    if (state.relative) to = {state.at.x + to.x, state.at.y + to.y};
    move_pen(drawing, state, to);
  }
}

void start_polygon_part(PlotterState& state) { state.polygon.push_back({{state.at}, {false}}); }

// A true circle: the plotter's chords of a few degrees are finer than its pen, and arcs keep the
// picture small when every point of a large plot is a circle. Radius 0 leaves a dot.
Subpath circle_around(Point centre, double radius) { return {{centre}, {false}, std::abs(radius)}; }

void draw_circle(Drawing& drawing, PlotterState& state, const std::vector<double>& parameters) {
  if (parameters.empty()) return;
  Subpath circle = circle_around(state.at, parameters[0]);
  if (state.polygon_mode) {
    state.polygon.push_back(std::move(circle));
    start_polygon_part(state);
    return;
  }
  if (state.pen <= 0) return;
  start_stroke(drawing, state, state.at);
  drawing.elements.back().paths.front() = std::move(circle);
}

void fill_polygon(Drawing& drawing, const PlotterState& state) {
  if (state.pen <= 0 || state.polygon.empty()) return;
  Element element;
  element.kind = Kind::fill;
  element.pen = state.pen;
  element.window = state.window;
  for (const Subpath& part : state.polygon) {
    if (part.points.size() > 1 || part.circle_radius > 0) element.paths.push_back(part);
  }
  if (!element.paths.empty()) drawing.elements.push_back(std::move(element));
}

void edge_polygon(Drawing& drawing, const PlotterState& state) {
  for (const Subpath& part : state.polygon) {
    if (part.circle_radius > 0 && state.pen > 0) {
      start_stroke(drawing, state, part.points.front());
      drawing.elements.back().paths.front() = part;
    }
    for (std::size_t k = 1; k < part.points.size(); ++k) {
      if (part.pen_down[k]) draw_side(drawing, state, part.points[k - 1], part.points[k]);
    }
  }
}

// Draws the label line by line (CR back to its start, LF one line down, BS one cell back) and
// leaves the pen after its last character, as the plotter does.
void draw_label(Drawing& drawing, PlotterState& state, std::string_view text) {
  const double pitch = std::abs(state.char_width_cm) * units_per_cm * char_pitch_per_width;
  const double height = std::abs(state.char_height_cm) * units_per_cm;
  const double start_x = state.at.x;
  std::string line;
  Point line_at = state.at;
  auto finish_line = [&] {
    if (!line.empty() && state.pen > 0 && height > 0) {
      Element element;
      element.kind = Kind::text;
      element.pen = state.pen;
      element.window = state.window;
      element.text = line;
      element.at = line_at;
      element.height = height;
      element.pitch = pitch;
      drawing.elements.push_back(std::move(element));
    }
    line.clear();
    line_at = state.at;
  };
  for (const char c : text) {
    if (c == '\r' || c == '\n' || c == '\b') {
      finish_line();
      if (c == '\r') state.at.x = start_x;
      if (c == '\n') state.at.y -= height * line_pitch_per_height;
      if (c == '\b') state.at.x -= pitch;
      line_at = state.at;
    } else if (static_cast<unsigned char>(c) >= ' ') {
      line += c;
      state.at.x += pitch;
    }
  }
  finish_line();
}

void reset_plotter(PlotterState& state) {
  const int pen = state.pen;
  state = PlotterState{};
  state.pen = pen;
}

bool fits_plotter(const std::vector<double>& parameters) {
  return std::all_of(parameters.begin(), parameters.end(),
                     [](double value) { return std::abs(value) <= largest_parameter; });
}

void execute(std::string_view mnemonic, const std::vector<double>& parameters, Drawing& drawing,
             PlotterState& state) {
  if (!fits_plotter(parameters)) return;
  const auto integer = [&](std::size_t k) { return static_cast<int>(std::lround(parameters[k])); };
  if (mnemonic == "PU" || mnemonic == "PD") {
    state.pen_down = mnemonic == "PD";
    // A pen lowered where it stands leaves a dot, and the sides drawn from there join it.
    if (state.pen_down && parameters.empty() && !state.polygon_mode && state.pen > 0) {
      stroke_from(drawing, state, state.at);
    }
    move_through(drawing, state, parameters);
  } else if (mnemonic == "PA" || mnemonic == "PR") {
    state.relative = mnemonic == "PR";
    move_through(drawing, state, parameters);
  } else if (mnemonic == "SP") {
    state.pen = parameters.empty() ? 0 : std::max(integer(0), 0);
  } else if (mnemonic == "IN") {
    reset_plotter(state);
  } else if (mnemonic == "RO") {
    if (!parameters.empty() && parameters[0] != 0) drawing.rotation = parameters[0];
  } else if (mnemonic == "IW") {
    if (parameters.empty()) {
      state.window = -1;
    } else if (parameters.size() == 4) {
      drawing.windows.push_back({std::min(parameters[0], parameters[2]), std::min(parameters[1], parameters[3]),
                                 std::max(parameters[0], parameters[2]), std::max(parameters[1], parameters[3])});
      state.window = static_cast<int>(drawing.windows.size()) - 1;
    }
  } else if (mnemonic == "LT") {
    if (parameters.empty()) {
      state.dash.clear();
      return;
    }
    const int type = integer(0);
    const double percent = parameters.size() > 1 ? parameters[1] : default_pattern_percent;
    if (std::abs(type) > largest_line_type || percent <= 0) return;  // the plotter refuses these
    const double length = percent / 100.0 * p1_p2_distance(drawing, state);
    state.dash.clear();
    for (const double part : line_type_pattern(type)) {
      if (!state.dash.empty()) state.dash += ' ';
      state.dash += number(part / 100.0 * length);
    }
  } else if (mnemonic == "SI") {
    if (parameters.size() >= 2) {
      state.char_width_cm = parameters[0];
      state.char_height_cm = parameters[1];
    } else if (parameters.empty()) {
      state.char_width_cm = default_char_width_cm;
      state.char_height_cm = default_char_height_cm;
    }
  } else if (mnemonic == "PM") {
    const int mode = parameters.empty() ? 0 : integer(0);
    if (mode == 0) {
      state.polygon.clear();
      state.polygon_mode = true;
      start_polygon_part(state);
    } else if (state.polygon_mode && mode == 1) {
      start_polygon_part(state);
    } else if (state.polygon_mode && mode == 2) {
      state.polygon_mode = false;
    }
  } else if (mnemonic == "CI") {
    draw_circle(drawing, state, parameters);
  } else if (mnemonic == "FP") {
    fill_polygon(drawing, state);
  } else if (mnemonic == "EP") {
    edge_polygon(drawing, state);
  }
  // IP, VS, CV and FT change nothing in the picture.
}

bool is_known(std::string_view mnemonic) {
  static constexpr std::string_view known[] = {"PU", "PD", "PA", "PR", "SP", "IN", "RO", "IP", "IW", "LT",
                                               "SI", "PM", "CI", "FP", "EP", "FT", "VS", "CV"};
  return std::find(std::begin(known), std::end(known), mnemonic) != std::end(known);
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Reads a parameter list from `at`: numbers separated by blanks, commas and line ends, ended by
// ';' (taken), or left before the next letter or ESC. Malformed characters are passed over.
std::vector<double> read_parameters(std::string_view stream, std::size_t& at) {
  std::vector<double> parameters;
  while (at < stream.size()) {
    const char c = stream[at];
    if (parameter_separators.find(c) != std::string_view::npos) {
      ++at;
      continue;
    }
    if (c == ';') {
      ++at;
      break;
    }
    if (!is_digit(c) && c != '-' && c != '+' && c != '.') break;
    const std::size_t start = at;
    if (c == '-' || c == '+') ++at;
    double value = 0;
    bool has_digits = false;
    for (; at < stream.size() && is_digit(stream[at]); ++at) {
      value = value * 10 + (stream[at] - '0');
      has_digits = true;
    }
    if (at < stream.size() && stream[at] == '.') {
      ++at;
      for (double scale = 0.1; at < stream.size() && is_digit(stream[at]); ++at, scale /= 10) {
        value += (stream[at] - '0') * scale;
        has_digits = true;
      }
    }
    if (!has_digits) {
      at = start + 1;
      continue;
    }
    parameters.push_back(c == '-' ? -value : value);
  }
  return parameters;
}

// ESC . then the instruction's character, its parameters and the ':' that ends them, if any.
void skip_device_control(std::string_view stream, std::size_t& at) {
  ++at;
  if (at >= stream.size() || stream[at] != '.') return;
  at += 2;
  while (at < stream.size() && device_control_parameters.find(stream[at]) != std::string_view::npos) ++at;
  if (at < stream.size() && stream[at] == ':') ++at;
  at = std::min(at, stream.size());
}

Drawing interpret(std::string_view stream) {
  stream = stream.substr(0, stream.find(end_mark));
  Drawing drawing;
  PlotterState state;
  std::size_t at = 0;
  while (at < stream.size()) {
    if (stream[at] == escape) {
      skip_device_control(stream, at);
      continue;
    }
    if (!(is_letter(stream[at]) && at + 1 < stream.size() && is_letter(stream[at + 1]))) {
      ++at;  // separators, line ends and stray characters between instructions
      continue;
    }
    const std::string mnemonic{upper(stream[at]), upper(stream[at + 1])};
    at += 2;
    if (mnemonic == "LB") {
      const std::size_t end = std::min(stream.find(state.terminator, at), stream.size());
      draw_label(drawing, state, stream.substr(at, end - at));
      at = std::min(end + 1, stream.size());
    } else if (mnemonic == "DT") {
      if (at < stream.size()) {
        state.terminator = stream[at] == ';' ? default_terminator : stream[at];
        if (stream[at++] != ';' && at < stream.size() && stream[at] == ';') ++at;
      }
    } else if (is_known(mnemonic)) {
      const std::vector<double> parameters = read_parameters(stream, at);
      execute(mnemonic, parameters, drawing, state);
    } else {
      while (at < stream.size() && stream[at] != ';' && stream[at] != escape) ++at;
      if (at < stream.size() && stream[at] == ';') ++at;
    }
  }
  return drawing;
}

std::string_view pen_colour(int pen) {
  static constexpr std::string_view colours[] = {"#000000", "#d00000", "#008000", "#0000d0",
                                                 "#c000c0", "#00a0a0", "#e07000", "#804000"};
  constexpr int count = static_cast<int>(std::size(colours));
  return colours[(pen - 1) % count];
}

void include(std::optional<Box>& bounds, Point p) {
  if (!bounds) {
    bounds = Box{p.x, p.y, p.x, p.y};
    return;
  }
  bounds->min_x = std::min(bounds->min_x, p.x);
  bounds->min_y = std::min(bounds->min_y, p.y);
  bounds->max_x = std::max(bounds->max_x, p.x);
  bounds->max_y = std::max(bounds->max_y, p.y);
}

// The windows, and whatever no window clips; a sheet without either gets a small empty box.
Box picture_bounds(const Drawing& drawing) {
  std::optional<Box> bounds;
  for (const Box& window : drawing.windows) {
    include(bounds, {window.min_x, window.min_y});
    include(bounds, {window.max_x, window.max_y});
  }
  for (const Element& element : drawing.elements) {
    if (element.window >= 0) continue;
    if (element.kind == Kind::text) {
      include(bounds, element.at);
      include(bounds, {element.at.x + element.pitch * static_cast<double>(element.text.size()),
                       element.at.y + element.height});
    }
    for (const Subpath& part : element.paths) {
      for (const Point& p : part.points) {
        include(bounds, {p.x - part.circle_radius, p.y - part.circle_radius});
        include(bounds, {p.x + part.circle_radius, p.y + part.circle_radius});
      }
    }
  }
  if (!bounds) bounds = Box{0, 0, 1000, 1000};
  const double size = std::max(bounds->max_x - bounds->min_x, bounds->max_y - bounds->min_y);
  const double margin = std::max(smallest_margin, size * margin_per_size);
  return {bounds->min_x - margin, bounds->min_y - margin, bounds->max_x + margin, bounds->max_y + margin};
}

std::string xml_text(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += (static_cast<unsigned char>(c) < 0x7f) ? c : '?';  // not ASCII: no safe glyph
    }
  }
  return escaped;
}

std::string point_text(Point p) { return number(p.x) + " " + number(-p.y); }

std::string path_data(const Element& element) {
  std::string data;
  for (const Subpath& part : element.paths) {
    if (!data.empty()) data += ' ';
    if (part.circle_radius > 0) {
      const Point centre = part.points.front();
      const std::string radius = number(part.circle_radius);
      const std::string arc = " A" + radius + " " + radius + " 0 1 0 ";
      data += "M" + point_text({centre.x + part.circle_radius, centre.y}) + arc +
              point_text({centre.x - part.circle_radius, centre.y}) + arc +
              point_text({centre.x + part.circle_radius, centre.y}) + "Z";
      continue;
    }
    data += "M" + point_text(part.points.front());
    if (part.points.size() == 1) data += " h0";  // a dot where the pen went down
    for (std::size_t k = 1; k < part.points.size(); ++k) data += (k == 1 ? " L" : " ") + point_text(part.points[k]);
    if (element.kind == Kind::fill) data += 'Z';
  }
  return data;
}

std::string element_svg(const Element& element) {
  const std::string colour{pen_colour(element.pen)};
  if (element.kind == Kind::text) {
    return "<text x=\"" + number(element.at.x) + "\" y=\"" + number(-element.at.y) + "\" font-size=\"" +
           number(element.height / cap_height_per_em) + "\" textLength=\"" +
           number(element.pitch * static_cast<double>(element.text.size())) +
           "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" + colour + "\">" + xml_text(element.text) + "</text>\n";
  }
  if (element.kind == Kind::fill) {
    return "<path d=\"" + path_data(element) + "\" fill=\"" + colour + "\" fill-rule=\"evenodd\"/>\n";
  }
  std::string svg = "<path d=\"" + path_data(element) + "\" fill=\"none\" stroke=\"" + colour + "\"";
  if (!element.dash.empty()) svg += " stroke-dasharray=\"" + element.dash + "\"";
  return svg + "/>\n";
}

std::string box_attributes(const Box& box) {
  return "x=\"" + number(box.min_x) + "\" y=\"" + number(-box.max_y) + "\" width=\"" +
         number(box.max_x - box.min_x) + "\" height=\"" + number(box.max_y - box.min_y) + "\"";
}

std::string svg_picture(const Drawing& drawing) {
  const Box view = picture_bounds(drawing);
  const double width = view.max_x - view.min_x;
  const double height = view.max_y - view.min_y;
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width * mm_per_unit) + "mm\" height=\"" +
         number(height * mm_per_unit) + "mm\" viewBox=\"" + number(view.min_x) + " " + number(-view.max_y) + " " +
         number(width) + " " + number(height) + "\">\n";
  svg += "<title>HP-GL plot";
  if (drawing.rotation != 0) svg += ", plotted rotated by " + number(drawing.rotation) + " degrees, shown unrotated";
  svg += "</title>\n";
  svg += "<rect " + box_attributes(view) + " fill=\"white\"/>\n";
  if (!drawing.windows.empty()) {
    svg += "<defs>\n";
    for (std::size_t k = 0; k < drawing.windows.size(); ++k) {
      svg += "<clipPath id=\"window" + std::to_string(k) + "\"><rect " + box_attributes(drawing.windows[k]) +
             "/></clipPath>\n";
    }
    svg += "</defs>\n";
  }
  for (const Box& window : drawing.windows) {
    svg += "<rect " + box_attributes(window) + " fill=\"none\" stroke=\"" + std::string{frame_colour} +
           "\" stroke-width=\"" + number(frame_width) + "\"/>\n";
  }
  svg += "<g stroke-width=\"" + number(stroke_width) +
         "\" stroke-linecap=\"round\" stroke-linejoin=\"round\" font-family=\"monospace\">\n";
  int open_window = -1;
  for (const Element& element : drawing.elements) {
    if (element.window != open_window) {
      if (open_window >= 0) svg += "</g>\n";
      if (element.window >= 0) svg += "<g clip-path=\"url(#window" + std::to_string(element.window) + ")\">\n";
      open_window = element.window;
    }
    svg += element_svg(element);
  }
  if (open_window >= 0) svg += "</g>\n";
  svg += "</g>\n</svg>\n";
  return svg;
}

int run(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: hpgl_view PLOT.PLT OUT.SVG\n";
    return 2;
  }
  const std::string input_path = argv[1];
  const std::string output_path = argv[2];
  std::error_code error;
  if (std::filesystem::is_directory(input_path, error)) {
    std::cerr << "hpgl_view: cannot read " << input_path << ": it is a directory\n";
    return 1;
  }
  std::ifstream input(input_path, std::ios::binary);
  if (!input.is_open()) {
    std::cerr << "hpgl_view: cannot read " << input_path << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  const std::string stream{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  if (input.bad()) {
    std::cerr << "hpgl_view: cannot read " << input_path << "\n";
    return 1;
  }
  const std::string picture = svg_picture(interpret(stream));
  std::ofstream output(output_path, std::ios::binary | std::ios::trunc);
  if (!output.is_open()) {
    std::cerr << "hpgl_view: cannot write " << output_path << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  output << picture;
  output.close();
  if (!output) {
    std::cerr << "hpgl_view: cannot write " << output_path << "\n";
    std::remove(output_path.c_str());  // a cut-off picture would pass for the whole plot
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace mapsheet::tools

int main(int argc, char** argv) { return mapsheet::tools::run(argc, argv); }
