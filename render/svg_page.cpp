#include "render/svg_page.h"

#include <cstdio>

#include "render/label_face.h"
#include "render/path_numbers.h"
#include "render/pens.h"

namespace mapsheet::render {
namespace {

constexpr double points_per_inch = 72.0;
constexpr double pen_width_units = pen_width_mm / mm_per_inch * units_per_inch;
constexpr std::size_t text_block = 1 << 16;
// Room for the page's size, its view box and the white under it, filled in at the end.
constexpr std::size_t header_room = 400;

}  // namespace

SvgPage::SvgPage(const std::string& path) : out_(path) {
  text_.reserve(text_block * 2);
  text_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"";
  header_at_ = text_.size();
  text_.append(header_room, ' ');
  text_ += "/>\n<g fill=\"none\" stroke-width=\"";
  append_number(text_, pen_width_units);
  text_ += "\" stroke-linecap=\"round\" stroke-linejoin=\"round\" fill-rule=\"evenodd\">\n";
}

void SvgPage::point(char command, Point p) {
  char text[2 * longest_number + 4];
  char* end = text;
  *end++ = command;
  *end++ = ' ';
  end = write_number(end, p.x);
  *end++ = ' ';
  end = write_number(end, -p.y);
  *end++ = ' ';
  text_.append(text, end);
}

void SvgPage::style(const char* property, int pen, const std::vector<double>& dashes) {
  text_ += "style=\"";
  text_ += property;
  text_ += ':';
  append_svg_colour(text_, pen);
  if (!dashes.empty()) {
    text_ += ";stroke-dasharray:";
    for (std::size_t k = 0; k < dashes.size(); ++k) {
      if (k > 0) text_ += ',';
      append_number(text_, dashes[k]);
    }
  }
  text_ += "\" ";
}

void SvgPage::set_window(int window, const Picture& plot) {
  if (window_ != no_window) text_ += "</g>\n";
  window_ = window;
  if (window == no_window) return;
  const auto index = static_cast<std::size_t>(window);
  if (clip_written_.size() <= index) clip_written_.resize(index + 1);
  const std::string id = "window" + std::to_string(window);
  if (!clip_written_[index]) {
    clip_written_[index] = true;
    const Box& box = plot.windows[index];
    text_ += "<clipPath id=\"" + id + "\"><rect x=\"";
    append_number(text_, box.min_x);
    text_ += "\" y=\"";
    append_number(text_, -box.max_y);
    text_ += "\" width=\"";
    append_number(text_, box.width());
    text_ += "\" height=\"";
    append_number(text_, box.height());
    text_ += "\"/></clipPath>\n";
  }
  text_ += "<g clip-path=\"url(#" + id + ")\">\n";
}

void SvgPage::take(const Mark& mark, const Picture& plot) {
  if (mark.window != window_) set_window(mark.window, plot);
  if (mark.kind == MarkKind::label) {
    // Each character at its cell's start, as the plotter draws them; a byte beyond ASCII shows as '?'.
    text_ += "<text ";
    style("fill", mark.pen, {});
    text_ += "xml:space=\"preserve\" font-family=\"";
    text_ += label_face_name;
    text_ += ", monospace\" font-size=\"";
    append_number(text_, mark.cap_height / cap_height_per_em);
    text_ += "\" x=\"";
    for (std::size_t k = 0; k < mark.text.size(); ++k) {
      if (k > 0) text_ += ' ';
      append_number(text_, mark.at.x + mark.pitch * static_cast<double>(k));
    }
    text_ += "\" y=\"";
    append_number(text_, -mark.at.y);
    text_ += "\">";
    for (char c : mark.text) {
      if (c < first_label_character || c > last_label_character) c = '?';
      if (c == '<') {
        text_ += "&lt;";
      } else if (c == '>') {
        text_ += "&gt;";
      } else if (c == '&') {
        text_ += "&amp;";
      } else {
        text_ += c;
      }
    }
    text_ += "</text>\n";
  } else {
    const bool fill = mark.kind == MarkKind::fill;
    text_ += "<path ";
    style(fill ? "fill" : "stroke", mark.pen, fill ? std::vector<double>{} : mark.dashes);
    text_ += "d=\"";
    for (const Subpath& part : mark.parts) {
      const Point first = part.points.front();
      if (part.circle_radius > 0) {
        point('M', {first.x + part.circle_radius, first.y});
        for (const Curve& curve : circle_curves(first, part.circle_radius)) {
          point('C', curve.control_1);
          point(' ', curve.control_2);
          point(' ', curve.to);
        }
        text_ += "Z ";
      } else if (mark.dots_only) {
        for (const Point& p : part.points) {
          point('M', p);
          point('L', p);
        }
      } else {
        point('M', first);
        if (part.points.size() == 1) point('L', first);  // a dot: round caps draw it
        for (std::size_t k = 1; k < part.points.size(); ++k) point('L', part.points[k]);
        if (fill) text_ += "Z ";
      }
    }
    text_ += "\"/>\n";
  }
  if (text_.size() >= text_block) {
    out_.write(text_);
    text_.clear();
  }
}

std::string SvgPage::finish(const PageLayout& layout) {
  if (std::string why = page_size_failure(layout); !why.empty()) {
    out_.abandon();
    return why;
  }
  if (window_ != no_window) text_ += "</g>\n";
  text_ += "</g>\n</svg>\n";
  out_.write(text_);
  text_.clear();
  const Box& shown = layout.shown;
  const double width_units = layout.width_in * units_per_inch;
  const double height_units = layout.height_in * units_per_inch;
  char header[header_room + 1];
  const int length = std::snprintf(
      header, sizeof header,
      " width=\"%.4fpt\" height=\"%.4fpt\" viewBox=\"%.4f %.4f %.4f %.4f\"><rect x=\"%.4f\" y=\"%.4f\" width=\"%.4f\" "
      "height=\"%.4f\" fill=\"white\"",
      layout.width_in * points_per_inch, layout.height_in * points_per_inch, shown.min_x, -shown.max_y, width_units,
      height_units, shown.min_x, -shown.max_y, width_units, height_units);
  if (length < 0 || static_cast<std::size_t>(length) > header_room) {
    out_.abandon();
    return "the page's size does not fit its place in the SVG";
  }
  out_.overwrite(header_at_, {header, static_cast<std::size_t>(length)});
  return out_.commit();
}

}  // namespace mapsheet::render
