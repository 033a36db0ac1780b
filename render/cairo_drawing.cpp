#include "render/cairo_drawing.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

#include "render/label_face.h"
#include "render/pdf_page.h"
#include "render/svg_page.h"

namespace mapsheet::render {
namespace {

constexpr double pen_width_units = pen_width_mm / mm_per_inch * units_per_inch;

void set_colour(cairo_t* cr, int pen) {
  const Colour colour = pen_colour(pen);
  cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
}

void add_subpath(cairo_t* cr, const Subpath& part, bool closed) {
  if (part.circle_radius > 0) {
    const Point centre = part.points.front();
    cairo_new_sub_path(cr);
    cairo_arc(cr, centre.x, centre.y, part.circle_radius, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
    return;
  }
  cairo_move_to(cr, part.points.front().x, part.points.front().y);
  if (part.points.size() == 1) cairo_line_to(cr, part.points.front().x, part.points.front().y);  // a dot
  for (std::size_t k = 1; k < part.points.size(); ++k) cairo_line_to(cr, part.points[k].x, part.points[k].y);
  if (closed) cairo_close_path(cr);
}

void draw_stroke(cairo_t* cr, const Mark& mark) {
  const Subpath& part = mark.parts.front();
  if (mark.dots_only && part.circle_radius == 0) {
    for (const Point& p : part.points) {
      cairo_move_to(cr, p.x, p.y);
      cairo_line_to(cr, p.x, p.y);
    }
  } else {
    add_subpath(cr, part, false);
  }
  cairo_set_dash(cr, mark.dashes.data(), static_cast<int>(mark.dashes.size()), 0);
  cairo_stroke(cr);
}

void draw_fill(cairo_t* cr, const Mark& mark) {
  for (const Subpath& part : mark.parts) add_subpath(cr, part, true);
  cairo_fill(cr);
}

// Each character in its own cell, pitch apart, as the plotter draws them; a byte beyond ASCII has
// no glyph the plotter and the face would agree on and shows as '?'.
void draw_label(cairo_t* cr, const Mark& mark) {
  std::string text = mark.text;
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) >= 0x7f) c = '?';
  }
  cairo_save(cr);
  cairo_translate(cr, mark.at.x, mark.at.y);
  cairo_scale(cr, 1, -1);  // glyphs stand upright in a y-up frame
  cairo_set_font_size(cr, mark.cap_height / cap_height_per_em);
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  if (cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(cr), 0, 0, text.data(), static_cast<int>(text.size()),
                                       &glyphs, &count, nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS) {
    for (int k = 0; k < count; ++k) {
      glyphs[k].x = mark.pitch * k;
      glyphs[k].y = 0;
    }
    cairo_show_glyphs(cr, glyphs, count);
    cairo_glyph_free(glyphs);
  }
  cairo_restore(cr);
}

void clip_to(cairo_t* cr, const Picture& picture, int window) {
  cairo_reset_clip(cr);
  if (window == no_window) return;
  const Box& box = picture.windows[static_cast<std::size_t>(window)];
  cairo_rectangle(cr, box.min_x, box.min_y, box.width(), box.height());
  cairo_clip(cr);
}

void paint_white(cairo_t* cr) {
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_restore(cr);
}

std::string status_text(cairo_status_t status) { return cairo_status_to_string(status); }

// cairo's PNG writer hands its bytes here; a failed write stops it with a write error.
cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length) {
  auto* file = static_cast<ReplacementFile*>(closure);
  return file->write({reinterpret_cast<const char*>(data), length}) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// What stopped the picture: the file's own failure (naming the call) before cairo's status text.
std::string failure_of(const ReplacementFile& file, cairo_status_t status) {
  return file.failure().empty() ? status_text(status) : file.failure();
}

template <typename Page>
std::string draw_marks_on(Page& page, const Picture& picture, const PageLayout& layout) {
  for (const Mark& mark : picture.marks) page.take(mark, picture);
  return page.finish(layout);
}

}  // namespace

void SurfaceDeleter::operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
void ContextDeleter::operator()(cairo_t* context) const { cairo_destroy(context); }

namespace {

std::string png_size_failure(const PageLayout& layout, double dpi) {
  const auto [width, height] = png_size(layout, dpi);
  if (width * height <= largest_png_pixels) return {};
  char why[160];
  std::snprintf(why, sizeof why, "%.0f by %.0f pixels at %g dpi is beyond the %.0f million pixels a picture may have",
                width, height, dpi, largest_png_pixels / 1e6);
  return why;
}

}  // namespace

PngPage::PngPage(const std::string& path, const PageLayout& layout, double dpi)
    : out_(path), failure_(page_size_failure(layout)) {
  if (failure_.empty()) failure_ = png_size_failure(layout, dpi);
  if (failure_.empty()) failure_ = out_.failure();
  if (!failure_.empty()) {
    out_.abandon();
    return;
  }
  const auto [width, height] = png_size(layout, dpi);
  surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height)));
  context_.reset(cairo_create(surface_.get()));
  cairo_t* cr = context_.get();
  paint_white(cr);
  const double scale = dpi / units_per_inch;
  cairo_scale(cr, scale, -scale);  // y up on the plotter is up on the page
  cairo_translate(cr, -layout.shown.min_x, -layout.shown.max_y);
  cairo_set_line_width(cr, pen_width_units);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_select_font_face(cr, label_face_name, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
}

void PngPage::take(const Mark& mark, const Picture& plot) {
  if (!context_) return;
  cairo_t* cr = context_.get();
  if (mark.window != window_) {
    clip_to(cr, plot, mark.window);
    window_ = mark.window;
  }
  set_colour(cr, mark.pen);
  switch (mark.kind) {
    case MarkKind::stroke: draw_stroke(cr, mark); break;
    case MarkKind::fill: draw_fill(cr, mark); break;
    case MarkKind::label: draw_label(cr, mark); break;
  }
}

std::string PngPage::finish() {
  if (!failure_.empty()) return failure_;
  if (cairo_status(context_.get()) != CAIRO_STATUS_SUCCESS) return failure_of(out_, cairo_status(context_.get()));
  context_.reset();
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface_.get(), write_to, &out_);
  surface_.reset();
  if (status != CAIRO_STATUS_SUCCESS) {
    const std::string why = failure_of(out_, status);
    out_.abandon();
    return why;
  }
  return out_.commit();
}

void release_font_caches() {
  cairo_debug_reset_static_data();
  FcFini();
}

PixelSize png_size(const PageLayout& layout, double dpi) {
  return {std::max(1.0, std::round(layout.width_in * dpi)), std::max(1.0, std::round(layout.height_in * dpi))};
}

std::string draw_page(const Picture& picture, const PageLayout& layout, const PageFile& file) {
  std::string why = page_size_failure(layout);
  if (!why.empty()) return why;
  if (file.format == PageFormat::pdf) {
    PdfPage page(file.path);
    why = draw_marks_on(page, picture, layout);
  } else if (file.format == PageFormat::svg) {
    SvgPage page(file.path);
    why = draw_marks_on(page, picture, layout);
  } else {
    PngPage page(file.path, layout, file.png_dpi);
    for (const Mark& mark : picture.marks) page.take(mark, picture);
    why = page.finish();
  }
  release_font_caches();
  return why;
}

}  // namespace mapsheet::render
