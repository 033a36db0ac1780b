#include "render/hpgl_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "render/hpgl_lexer.h"

namespace mapsheet::render {
namespace {

constexpr double default_char_width_cm = 0.19;  // the plotter's character size after IN
constexpr double default_char_height_cm = 0.27;
constexpr double units_per_cm = units_per_inch / 2.54;
constexpr double char_pitch_per_width = 1.5;   // a character cell is 1.5 widths wide ...
constexpr double line_pitch_per_height = 2.0;  // ... and 2 heights high
constexpr double default_pattern_percent = 4.0;
// P1 to P2 on an A-size sheet, the smallest the plotter takes: the length line-type patterns are
// a percentage of, unless the window is larger.
constexpr double a_size_p1_p2_width = 10000.0;
constexpr double a_size_p1_p2_height = 7200.0;
constexpr double largest_parameter = 1073741823.0;  // 2^30 - 1, the plotter's parameter range
constexpr int largest_line_type = 6;

// How many parameters each instruction takes: any count in [fewest, most], in steps of `step`.
struct ParameterCounts {
  std::string_view mnemonic;
  std::size_t fewest;
  std::size_t most;
  std::size_t step;
};

constexpr std::size_t any_count = static_cast<std::size_t>(-1);

constexpr std::array<ParameterCounts, 20> taken_instructions{{
    {"IN", 0, 0, 1}, {"SP", 0, 1, 1}, {"PU", 0, any_count, 2}, {"PD", 0, any_count, 2},
    {"PA", 0, any_count, 2}, {"PR", 0, any_count, 2}, {"IW", 0, 4, 4}, {"IP", 0, 4, 2},
    {"RO", 0, 1, 1}, {"LT", 0, 2, 1}, {"SI", 0, 2, 2}, {"PM", 0, 1, 1}, {"CI", 1, 2, 1},
    {"FT", 0, 3, 1}, {"FP", 0, 0, 1}, {"EP", 0, 0, 1}, {"VS", 0, 2, 1}, {"CV", 0, 2, 1},
    {"LB", 0, 0, 1}, {"DT", 0, 0, 1},
}};

// The device-control sequences plotmap sends: handshake, Xoff, turnaround delay, buffer
// allocation, buffer-size request, configuration. They set up the link, not the page.
constexpr std::array<std::string_view, 6> taken_device_controls{"ESC.I", "ESC.N", "ESC.M", "ESC.T", "ESC.L", "ESC.@"};

// A two-letter mnemonic as one number, for a switch.
constexpr int code_of(std::string_view mnemonic) {
  return mnemonic.size() == 2 ? (static_cast<unsigned char>(mnemonic[0]) << 8) | static_cast<unsigned char>(mnemonic[1]) : 0;
}

constexpr int letters = 26;

// Each instruction's entry in taken_instructions by its two letters, found in one step: this runs
// for every instruction of the plot.
constexpr auto taken_index = [] {
  std::array<std::int8_t, letters * letters> index{};
  index.fill(-1);
  for (std::size_t k = 0; k < taken_instructions.size(); ++k) {
    const std::string_view mnemonic = taken_instructions[k].mnemonic;
    index[static_cast<std::size_t>((mnemonic[0] - 'A') * letters + (mnemonic[1] - 'A'))] = static_cast<std::int8_t>(k);
  }
  return index;
}();

const ParameterCounts* taken(std::string_view mnemonic) {
  const auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
  if (mnemonic.size() != 2 || !letter(mnemonic[0]) || !letter(mnemonic[1])) return nullptr;
  const int k = taken_index[static_cast<std::size_t>((mnemonic[0] - 'A') * letters + (mnemonic[1] - 'A'))];
  return k < 0 ? nullptr : &taken_instructions[static_cast<std::size_t>(k)];
}

bool is_taken_device_control(std::string_view mnemonic) {
  return std::find(taken_device_controls.begin(), taken_device_controls.end(), mnemonic) != taken_device_controls.end();
}

// One part of a polygon being defined, and per point after the first whether the side to it was
// drawn with the pen down (only those sides are edged).
struct PolygonPart {
  Subpath outline;
  std::vector<bool> pen_down;
};

// What the plotter keeps between instructions.
struct PlotterState {
  Point at;
  bool pen_down = false;
  bool relative = false;
  int pen = 0;
  double char_width_cm = default_char_width_cm;
  double char_height_cm = default_char_height_cm;
  std::vector<double> dashes;
  bool dots_only = false;
  int window = no_window;
  bool polygon_mode = false;
  std::vector<PolygonPart> polygon;
};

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

// Runs instructions as the plotter would and hands each mark to the sink once it is finished. The
// last mark is held back while a stroke may still go on (the next side may continue it).
class Interpreter {
 public:
  Interpreter(Picture& picture, const MarkSink& sink) : picture_(picture), sink_(sink) {}

  void run(const Instruction& instruction, Lexer& lexer);
  // Hands on the mark held back: the stream has ended.
  void finish() { flush(); }

 private:
  void flush() {
    if (!has_pending_) return;
    has_pending_ = false;
    sink_(pending_, picture_);
  }
  Mark& begin_mark(MarkKind kind);
  void problem(std::size_t offset, std::string text) { picture_.problems.push_back({offset, std::move(text)}); }
  void ignored(std::size_t offset, const std::string& why) { problem(offset, why + ", instruction ignored"); }
  Mark& start_stroke(Point from);
  void stroke_from(Point from);
  void draw_side(Point from, Point to);
  void move_pen(Point to);
  void move_through(const std::vector<double>& parameters);
  void start_polygon_part() {
    // Built in place: GCC 12 at -O3 takes the braced temporary's vector for one used uninitialized.
    PolygonPart& part = state_.polygon.emplace_back();
    part.outline.points.push_back(state_.at);
    part.pen_down.push_back(false);
  }
  void draw_circle(double radius);
  void fill_polygon();
  void edge_polygon();
  void draw_label(std::string_view text);
  void set_line_type(const Instruction& instruction);
  void set_window(const std::vector<double>& parameters);
  double p1_p2_distance() const;

  Picture& picture_;
  const MarkSink& sink_;
  PlotterState state_;
  Mark pending_;  // its buffers are reused from mark to mark
  bool has_pending_ = false;
  std::vector<Point> spare_points_;
};

// The next mark, in the pen and window of now; the one before it goes to the sink.
Mark& Interpreter::begin_mark(MarkKind kind) {
  flush();
  has_pending_ = true;
  Mark& mark = pending_;
  mark.kind = kind;
  mark.pen = state_.pen;
  mark.window = state_.window;
  mark.dashes.clear();
  mark.dots_only = false;
  // The last stroke's points keep their room for the next stroke, labels between them or not.
  if (!mark.parts.empty()) spare_points_.swap(mark.parts.front().points);
  mark.parts.clear();
  mark.text.clear();
  mark.at = {};
  mark.cap_height = 0;
  mark.pitch = 0;
  return mark;
}

Mark& Interpreter::start_stroke(Point from) {
  Mark& mark = begin_mark(MarkKind::stroke);
  mark.dashes = state_.dashes;
  mark.dots_only = state_.dots_only;
  std::vector<Point>& points = mark.parts.emplace_back().points;
  points.swap(spare_points_);
  points.clear();
  points.push_back(from);
  return mark;
}

// Continues the last stroke when it ends at `from` in the same style, so that a dash pattern runs
// on over the sides of an outline as the plotter's does; otherwise starts a new one there.
void Interpreter::stroke_from(Point from) {
  if (has_pending_) {
    const Mark& last = pending_;
    if (last.kind == MarkKind::stroke && last.pen == state_.pen && last.window == state_.window &&
        last.dashes == state_.dashes && last.dots_only == state_.dots_only &&
        last.parts.front().circle_radius == 0 && last.parts.front().points.back() == from) {
      return;
    }
  }
  start_stroke(from);
}

void Interpreter::draw_side(Point from, Point to) {
  if (state_.pen <= 0) return;
  stroke_from(from);
  pending_.parts.front().points.push_back(to);
}

void Interpreter::move_pen(Point to) {
  if (state_.polygon_mode) {
    state_.polygon.back().outline.points.push_back(to);
    state_.polygon.back().pen_down.push_back(state_.pen_down);
  } else if (state_.pen_down) {
    draw_side(state_.at, to);
  }
  state_.at = to;
}

void Interpreter::move_through(const std::vector<double>& parameters) {
  for (std::size_t k = 0; k + 1 < parameters.size(); k += 2) {
    Point to{parameters[k], parameters[k + 1]};
    if (state_.relative) to = {state_.at.x + to.x, state_.at.y + to.y};
    move_pen(to);
  }
}

// A true circle around the pen: the plotter's chords (5 degrees for plotmap's symbols) differ from
// it by a thousandth of the radius, far less than the pen's width. The pen stays at the centre.
void Interpreter::draw_circle(double radius) {
  const Subpath circle{{state_.at}, std::abs(radius)};
  if (state_.polygon_mode) {
    state_.polygon.push_back({circle, {false}});
    start_polygon_part();
    return;
  }
  if (state_.pen <= 0) return;
  start_stroke(state_.at).parts.front().circle_radius = circle.circle_radius;
}

// Every point of the polygon bounds the fill, the pen-up sides as well as the pen-down ones.
void Interpreter::fill_polygon() {
  if (state_.pen <= 0) return;
  const auto bounds = [](const PolygonPart& part) { return part.outline.points.size() > 1 || part.outline.circle_radius > 0; };
  if (std::none_of(state_.polygon.begin(), state_.polygon.end(), bounds)) return;
  Mark& mark = begin_mark(MarkKind::fill);
  for (const PolygonPart& part : state_.polygon) {
    if (bounds(part)) mark.parts.push_back(part.outline);
  }
}

void Interpreter::edge_polygon() {
  if (state_.pen <= 0) return;
  for (const PolygonPart& part : state_.polygon) {
    const std::vector<Point>& points = part.outline.points;
    if (part.outline.circle_radius > 0) start_stroke(points.front()).parts.front() = part.outline;
    for (std::size_t k = 1; k < points.size(); ++k) {
      if (part.pen_down[k]) draw_side(points[k - 1], points[k]);
    }
  }
}

// Draws the label line by line (CR back to its start, LF one line down, BS one cell back) and
// leaves the pen after its last character, as the plotter does.
void Interpreter::draw_label(std::string_view text) {
  const double pitch = std::abs(state_.char_width_cm) * units_per_cm * char_pitch_per_width;
  const double height = std::abs(state_.char_height_cm) * units_per_cm;
  const double start_x = state_.at.x;
  std::string line;
  Point line_at = state_.at;
  auto finish_line = [&] {
    if (!line.empty() && state_.pen > 0 && height > 0) {
      Mark& mark = begin_mark(MarkKind::label);
      mark.text = line;
      mark.at = line_at;
      mark.cap_height = height;
      mark.pitch = pitch;
    }
    line.clear();
  };
  for (const char c : text) {
    if (c == '\r' || c == '\n' || c == '\b') {
      finish_line();
      if (c == '\r') state_.at.x = start_x;
      if (c == '\n') state_.at.y -= height * line_pitch_per_height;
      if (c == '\b') state_.at.x -= pitch;
      line_at = state_.at;
    } else if (static_cast<unsigned char>(c) >= ' ') {
      line += c;
      state_.at.x += pitch;
    }
  }
  finish_line();
}

// The sheet is at least A-size and at least as large as the window on it.
double Interpreter::p1_p2_distance() const {
  const double a_size = std::hypot(a_size_p1_p2_width, a_size_p1_p2_height);
  if (state_.window == no_window) return a_size;
  const Box& window = picture_.windows[static_cast<std::size_t>(state_.window)];
  return std::max(a_size, std::hypot(window.width(), window.height()));
}

void Interpreter::set_line_type(const Instruction& instruction) {
  const std::vector<double>& parameters = instruction.parameters;
  if (parameters.empty()) {
    state_.dashes.clear();
    state_.dots_only = false;
    return;
  }
  const int type = static_cast<int>(std::lround(parameters[0]));
  const double percent = parameters.size() > 1 ? parameters[1] : default_pattern_percent;
  if (std::abs(type) > largest_line_type || percent <= 0) {
    ignored(instruction.offset, "LT: no line type " + std::to_string(type) + " with a pattern of that length");
    return;
  }
  state_.dots_only = type == 0;
  state_.dashes.clear();
  if (type == 0) return;
  const double length = percent / 100.0 * p1_p2_distance();
  for (const double part : line_type_pattern(type)) state_.dashes.push_back(part / 100.0 * length);
}

void Interpreter::set_window(const std::vector<double>& parameters) {
  if (parameters.empty()) {
    state_.window = no_window;
    return;
  }
  picture_.windows.push_back({std::min(parameters[0], parameters[2]), std::min(parameters[1], parameters[3]),
                              std::max(parameters[0], parameters[2]), std::max(parameters[1], parameters[3])});
  state_.window = static_cast<int>(picture_.windows.size()) - 1;
}

std::string count_problem(const Instruction& instruction, const ParameterCounts& counts) {
  const std::size_t count = instruction.parameters.size();
  if (count < counts.fewest || count > counts.most) {
    return instruction.mnemonic + ": " + std::to_string(count) + " parameters, it takes " +
           (counts.fewest == counts.most ? std::to_string(counts.fewest)
            : counts.most == any_count  ? "at least " + std::to_string(counts.fewest)
                                        : std::to_string(counts.fewest) + " to " + std::to_string(counts.most));
  }
  if (count % counts.step != 0) {
    return instruction.mnemonic + ": " + std::to_string(count) + " parameters, not a multiple of " +
           std::to_string(counts.step);
  }
  return {};
}

void Interpreter::run(const Instruction& instruction, Lexer& lexer) {
  const std::string& mnemonic = instruction.mnemonic;
  const int code = code_of(mnemonic);
  const ParameterCounts* counts = taken(mnemonic);
  if (!mnemonic.empty() && !counts && !is_taken_device_control(mnemonic)) {
    ++picture_.skipped[mnemonic];  // not one plotmap writes: its meaning is not guessed
    return;
  }
  if (!instruction.malformed.empty()) {
    ignored(instruction.malformed_offset, (mnemonic.empty() ? "" : mnemonic + ": ") + instruction.malformed);
    return;
  }
  if (!counts) return;  // a device-control sequence: the link's set-up, nothing on the page
  if (std::string why = count_problem(instruction, *counts); !why.empty()) {
    ignored(instruction.offset, why);
    return;
  }
  const std::vector<double>& parameters = instruction.parameters;
  if (std::any_of(parameters.begin(), parameters.end(), [](double v) { return !(std::abs(v) <= largest_parameter); })) {
    ignored(instruction.offset, mnemonic + ": a parameter beyond the plotter's range");
    return;
  }
  const auto integer = [&](std::size_t k) { return static_cast<int>(std::lround(parameters[k])); };
  switch (code) {
    case code_of("PU"):
    case code_of("PD"):
      state_.pen_down = code == code_of("PD");
      // A pen lowered where it stands leaves a dot, and the sides drawn from there join it.
      if (state_.pen_down && parameters.empty() && !state_.polygon_mode && state_.pen > 0) stroke_from(state_.at);
      move_through(parameters);
      break;
    case code_of("PA"):
    case code_of("PR"):
      state_.relative = code == code_of("PR");
      move_through(parameters);
      break;
    case code_of("SP"): state_.pen = parameters.empty() ? 0 : std::max(integer(0), 0); break;
    case code_of("IN"): {
      const int pen = state_.pen;  // the pen in the holder stays there
      state_ = PlotterState{};
      state_.pen = pen;
      lexer.terminator = default_label_terminator;
      break;
    }
    case code_of("RO"): picture_.rotation = parameters.empty() ? 0 : parameters[0]; break;
    case code_of("IW"): set_window(parameters); break;
    case code_of("LT"): set_line_type(instruction); break;
    case code_of("SI"):
      state_.char_width_cm = parameters.empty() ? default_char_width_cm : parameters[0];
      state_.char_height_cm = parameters.empty() ? default_char_height_cm : parameters[1];
      break;
    case code_of("PM"): {
      const int mode = parameters.empty() ? 0 : integer(0);
      if (mode == 0) {
        state_.polygon.clear();
        state_.polygon_mode = true;
        start_polygon_part();
      } else if (state_.polygon_mode && mode == 1) {
        start_polygon_part();
      } else if (state_.polygon_mode && mode == 2) {
        state_.polygon_mode = false;
      }
      break;
    }
    case code_of("CI"): draw_circle(parameters[0]); break;
    case code_of("FP"): fill_polygon(); break;
    case code_of("EP"): edge_polygon(); break;
    case code_of("FT"):
      if (!parameters.empty() && integer(0) != 1 && integer(0) != 2) {
        problem(instruction.offset, "FT: fill type " + std::to_string(integer(0)) + " is drawn as a solid fill");
      }
      break;
    case code_of("LB"): draw_label(instruction.text); break;
    default: break;
  }
  // DT is the lexer's; IP, VS and CV change nothing on the page.
}

}  // namespace

namespace {

// Runs the instructions of `piece` (stream offset `base`) and returns how many of its bytes were
// taken. Unless the piece is the stream's last, an instruction that reaches its last byte (or the
// byte after: the lexer looks one ahead) may go on in the next piece; it is left for that piece, as
// is the label terminator it may have changed.
std::size_t run_piece(std::string_view piece, std::size_t base, bool last, Lexer& lexer, Instruction& instruction,
                      Interpreter& interpreter, Picture& plot) {
  lexer.stream = piece;
  lexer.at = 0;
  lexer.base = base;
  for (;;) {
    const std::size_t start = lexer.at;
    const char terminator = lexer.terminator;
    if (!next_instruction(lexer, instruction)) return last ? piece.size() : start;
    if (!last && lexer.at + 1 >= piece.size()) {
      lexer.terminator = terminator;
      return start;
    }
    ++plot.instructions;
    interpreter.run(instruction, lexer);
  }
}

// The buffer's first size: a small plot's whole. A source that fills it has more to give, and
// the buffer grows to piece_bytes for it (a megabyte plot is read in 256 KiB pieces).
constexpr std::size_t first_piece_bytes = 1 << 14;
constexpr std::size_t piece_bytes = 1 << 18;

}  // namespace

Picture read_plot(std::string_view stream) {
  Picture picture;
  const MarkSink keep = [&picture](const Mark& mark, const Picture&) { picture.marks.push_back(mark); };
  Interpreter interpreter(picture, keep);
  Lexer lexer = make_lexer(stream);
  Instruction instruction;
  run_piece(lexer.stream, 0, true, lexer, instruction, interpreter, picture);
  interpreter.finish();
  return picture;
}

Picture read_plot(const ByteSource& source, const MarkSink& sink) {
  Picture plot;
  Interpreter interpreter(plot, sink);
  Lexer lexer;
  Instruction instruction;
  // Not zeroed: every byte is read into before it is looked at.
  std::size_t capacity = first_piece_bytes;
  std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(capacity);
  std::size_t held = 0;   // bytes in the buffer not yet taken
  std::size_t base = 0;   // the stream offset of buffer[0]
  bool ended = false;
  bool grow = false;      // the last read filled the buffer while it was below piece_bytes
  while (!ended) {
    if (held == capacity || grow) {  // one instruction longer than the buffer, or a long plot
      std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(capacity * 2);
      std::memcpy(larger.get(), buffer.get(), held);
      buffer = std::move(larger);
      capacity *= 2;
    }
    const std::size_t room = capacity - held;
    const std::size_t got = source(buffer.get() + held, room);
    grow = got == room && capacity < piece_bytes;
    if (got == 0) ended = true;
    const auto* mark = static_cast<const char*>(std::memchr(buffer.get() + held, end_mark, got));
    held = mark ? static_cast<std::size_t>(mark - buffer.get()) : held + got;
    if (mark) ended = true;  // what follows the end mark is not the plot's
    const std::size_t taken = run_piece({buffer.get(), held}, base, ended, lexer, instruction, interpreter, plot);
    std::memmove(buffer.get(), buffer.get() + taken, held - taken);
    held -= taken;
    base += taken;
  }
  interpreter.finish();
  return plot;
}

}  // namespace mapsheet::render
