#pragma once
// A plot as the plotter would draw it: strokes, fills and labels in drawing order, in plotter units
// (1016 to the inch, y up), each with its pen and the input window that clips it. The reader
// (hpgl_reader.h) makes one from an HP-GL stream; the drawing (cairo_drawing.h) puts it on a page.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace mapsheet::render {

inline constexpr double units_per_inch = 1016.0;
inline constexpr double mm_per_inch = 25.4;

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
  double width() const { return max_x - min_x; }
  double height() const { return max_y - min_y; }
};

// One polyline (a single point is a dot where the pen went down), or a whole circle around its one
// point when circle_radius > 0.
struct Subpath {
  std::vector<Point> points;
  double circle_radius = 0;
};

enum class MarkKind { stroke, fill, label };

inline constexpr int no_window = -1;

struct Mark {
  MarkKind kind = MarkKind::stroke;
  int pen = 1;
  int window = no_window;       // index into Picture::windows
  std::vector<double> dashes;   // stroke: dash, gap, dash ... (units); empty for a solid line
  bool dots_only = false;       // stroke: line type 0, a dot at each point and nothing between
  std::vector<Subpath> parts;   // stroke: one subpath; fill: every subpolygon, filled even-odd
  std::string text;             // label: the characters of one label line
  Point at;                     // label: the start of its baseline
  double cap_height = 0;        // label (units)
  double pitch = 0;             // label: from one character's start to the next (units)
};

// Something in the stream that was not drawn: where it starts (byte offset) and why.
struct Problem {
  std::size_t offset = 0;
  std::string text;
};

struct Picture {
  std::vector<Mark> marks;
  std::vector<Box> windows;
  double rotation = 0;                       // the last RO angle (degrees); drawn unrotated
  std::size_t instructions = 0;              // instructions read, device-control sequences included
  std::map<std::string, std::size_t> skipped;  // mnemonic -> how many were not drawn as unknown
  std::vector<Problem> problems;             // malformed instructions, in stream order
};

// The part of the sheet the plot covers: every window, and every mark that no window clips (a
// label by its character cells, a circle by its radius). A picture with neither has an empty box
// at the origin.
Box plot_extent(const Picture& picture);

// The same summed mark by mark, for a plot whose marks are not kept.
struct ExtentSum {
  Box box;
  bool empty = true;
};
// Adds a mark (one that a window clips adds nothing: its window does).
void add_mark(ExtentSum& sum, const Mark& mark);
// Adds the plot's windows; the sum's box is then the plot's extent.
Box extent_with_windows(ExtentSum sum, const Picture& plot);

}  // namespace mapsheet::render
