#include "render/plotter_pages.h"

#include <cmath>

#include "render/path_numbers.h"
#include "render/pens.h"

namespace mapsheet::render {
namespace {

constexpr double pen_width_units = pen_width_mm / mm_per_inch * units_per_inch;
constexpr std::size_t text_block = 1 << 16;
constexpr std::size_t copy_block = 1 << 16;

}  // namespace

bool PenPathMaker::make(const Mark& mark, const Picture& plot) {
  paths.clear();
  if (mark.kind == MarkKind::label && !font) {
    if (!failure.empty()) return false;
    font = read_hershey_font(hershey_font_path(), failure);
    if (!font) return false;
  }
  const Box* window = mark.window == no_window ? nullptr : &plot.windows[static_cast<std::size_t>(mark.window)];
  add_pen_paths(mark, window, font ? &*font : nullptr, paths);
  return true;
}

PlotterSvgPage::PlotterSvgPage(const std::string& path) : out_(path) {}

void PlotterSvgPage::take(const Mark& mark, const Picture& plot) {
  if (!failure_.empty()) return;
  if (!maker_.make(mark, plot)) {
    failure_ = maker_.failure;
    return;
  }
  if (maker_.paths.empty()) return;
  auto& spool = pens_[mark.pen];
  if (!spool) {
    spool.reset(std::tmpfile());
    if (!spool) {
      failure_ = "no scratch file for the pens' paths";
      return;
    }
  }
  text_.clear();
  text_ += "<path d=\"";
  for (const PenPath& path : maker_.paths) {
    for (std::size_t k = 0; k < path.size(); ++k) {
      text_ += k == 0 ? "M " : "L ";
      append_number(text_, path[k].x);
      text_ += ' ';
      append_number(text_, -path[k].y);
      text_ += ' ';
    }
  }
  text_ += "\"/>\n";
  if (std::fwrite(text_.data(), 1, text_.size(), spool.get()) != text_.size()) failure_ = "a scratch file could not be written";
}

std::string PlotterSvgPage::finish(const PageLayout& layout) {
  if (!failure_.empty()) {
    out_.abandon();
    return failure_;
  }
  if (std::string why = page_size_failure(layout); !why.empty()) {
    out_.abandon();
    return why;
  }
  const Box& shown = layout.shown;
  char header[600];
  std::snprintf(header, sizeof header,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" width=\"%.4fmm\" height=\"%.4fmm\" "
                "viewBox=\"%.4f %.4f %.4f %.4f\">\n",
                layout.width_in * mm_per_inch, layout.height_in * mm_per_inch, shown.min_x, -shown.max_y,
                layout.width_in * units_per_inch, layout.height_in * units_per_inch);
  out_.write(header);
  std::vector<char> block(copy_block);
  for (const auto& [pen, spool] : pens_) {
    std::string group = "<g inkscape:groupmode=\"layer\" inkscape:label=\"" + std::to_string(pen) + " pen " +
                        std::to_string(pen) + "\" id=\"pen" + std::to_string(pen) +
                        "\" fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"";
    append_number(group, pen_width_units);
    group += "\" stroke=\"";
    append_svg_colour(group, pen);
    group += "\">\n";
    out_.write(group);
    std::rewind(spool.get());
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), spool.get())) > 0;) {
      out_.write({block.data(), got});
    }
    if (std::ferror(spool.get())) {
      out_.abandon();
      return "a scratch file could not be read back";
    }
    out_.write("</g>\n");
  }
  out_.write("</svg>\n");
  return out_.commit();
}

Hpgl2Page::Hpgl2Page(const std::string& path) : out_(path) { text_ = "IN;"; }

void Hpgl2Page::take(const Mark& mark, const Picture& plot) {
  if (!maker_.failure.empty()) return;
  if (!maker_.make(mark, plot) || maker_.paths.empty()) return;
  if (mark.pen != pen_) {
    pen_ = mark.pen;
    text_ += "SP" + std::to_string(pen_) + ";\n";
  }
  // Whole plotter units: within half a unit of the path, and read alike by every dialect.
  const auto append = [&](Point p) {
    append_number(text_, std::round(p.x));
    text_ += ',';
    append_number(text_, std::round(p.y));
  };
  for (const PenPath& path : maker_.paths) {
    text_ += "PU";
    append(path.front());
    text_ += ";PD";
    for (std::size_t k = 1; k < path.size(); ++k) {
      if (k > 1) text_ += ',';
      append(path[k]);
    }
    text_ += ";\n";
  }
  if (text_.size() >= text_block) {
    out_.write(text_);
    text_.clear();
  }
}

std::string Hpgl2Page::finish(const PageLayout&) {
  if (!maker_.failure.empty()) {
    out_.abandon();
    return maker_.failure;
  }
  text_ += "PU;SP0;\n";
  out_.write(text_);
  return out_.commit();
}

}  // namespace mapsheet::render
