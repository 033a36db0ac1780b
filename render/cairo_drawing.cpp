#include "render/cairo_drawing.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

#include "render/replacement_file.h"

namespace mapsheet::render {
namespace {

constexpr double points_per_inch = 72.0;
constexpr double pen_width_units = pen_width_mm / mm_per_inch * units_per_inch;
constexpr const char* label_face = "DejaVu Sans Mono";  // fontconfig falls back to any monospace face
constexpr double cap_height_per_em = 0.73;             // DejaVu Sans Mono: 1493 of 2048

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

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

void draw_marks(cairo_t* cr, const Picture& picture, const PageLayout& layout, double device_per_inch) {
  const double scale = device_per_inch / units_per_inch;
  cairo_scale(cr, scale, -scale);  // y up on the plotter is up on the page
  cairo_translate(cr, -layout.shown.min_x, -layout.shown.max_y);
  cairo_set_line_width(cr, pen_width_units);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_select_font_face(cr, label_face, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  int window = no_window;
  for (const Mark& mark : picture.marks) {
    if (mark.window != window) {
      clip_to(cr, picture, mark.window);
      window = mark.window;
    }
    set_colour(cr, mark.pen);
    switch (mark.kind) {
      case MarkKind::stroke: draw_stroke(cr, mark); break;
      case MarkKind::fill: draw_fill(cr, mark); break;
      case MarkKind::label: draw_label(cr, mark); break;
    }
  }
}

void paint_white(cairo_t* cr) {
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_restore(cr);
}

// cairo's font faces and fontconfig's configuration stay allocated after the last surface goes
// unless they are let go; they are set up again at the next page. Without this every run of the
// renderer shows as a leak under the sanitizers, hiding a real one.
void release_font_caches() {
  cairo_debug_reset_static_data();
  FcFini();
}

std::string status_text(cairo_status_t status) { return cairo_status_to_string(status); }

// cairo's writers hand their bytes here; a failed write stops them with a write error.
cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length) {
  auto* file = static_cast<ReplacementFile*>(closure);
  return file->write({reinterpret_cast<const char*>(data), length}) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// What stopped the picture: the file's own failure (naming the call) before cairo's status text.
std::string failure_of(const ReplacementFile& file, cairo_status_t status) {
  return file.failure().empty() ? status_text(status) : file.failure();
}

std::string draw_vector_page(const Picture& picture, const PageLayout& layout, const PageFile& file,
                             ReplacementFile& out) {
  const double width = layout.width_in * points_per_inch;
  const double height = layout.height_in * points_per_inch;
  Surface surface{file.format == PageFormat::pdf ? cairo_pdf_surface_create_for_stream(write_to, &out, width, height)
                                                 : cairo_svg_surface_create_for_stream(write_to, &out, width, height)};
  if (file.format == PageFormat::svg) {
    cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PT);
  }
  {
    Context cr{cairo_create(surface.get())};
    if (file.format == PageFormat::svg) paint_white(cr.get());  // a browser's own background may be dark
    draw_marks(cr.get(), picture, layout, points_per_inch);
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return failure_of(out, cairo_status(cr.get()));
  }
  cairo_surface_finish(surface.get());
  const cairo_status_t status = cairo_surface_status(surface.get());
  return status == CAIRO_STATUS_SUCCESS ? std::string{} : failure_of(out, status);
}

std::string draw_png_page(const Picture& picture, const PageLayout& layout, const PageFile& file, ReplacementFile& out) {
  const auto [width, height] = png_size(layout, file.png_dpi);
  if (width * height > largest_png_pixels) {
    char why[160];
    std::snprintf(why, sizeof why, "%.0f by %.0f pixels at %g dpi is beyond the %.0f million pixels a picture may have",
                  width, height, file.png_dpi, largest_png_pixels / 1e6);
    return why;
  }
  Surface surface{cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height))};
  {
    Context cr{cairo_create(surface.get())};
    paint_white(cr.get());
    draw_marks(cr.get(), picture, layout, file.png_dpi);
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return failure_of(out, cairo_status(cr.get()));
  }
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), write_to, &out);
  return status == CAIRO_STATUS_SUCCESS ? std::string{} : failure_of(out, status);
}

}  // namespace

Colour pen_colour(int pen) {
  static constexpr std::array<Colour, 8> colours{{{0, 0, 0},
                                                  {0.8, 0, 0},
                                                  {0, 0.5, 0},
                                                  {0, 0, 0.8},
                                                  {0.75, 0, 0.75},
                                                  {0, 0.625, 0.625},
                                                  {0.875, 0.4375, 0},
                                                  {0.5, 0.25, 0}}};
  return colours[static_cast<std::size_t>(std::max(pen - 1, 0)) % colours.size()];
}

PixelSize png_size(const PageLayout& layout, double dpi) {
  return {std::max(1.0, std::round(layout.width_in * dpi)), std::max(1.0, std::round(layout.height_in * dpi))};
}

std::string draw_page(const Picture& picture, const PageLayout& layout, const PageFile& file) {
  if (layout.width_in > largest_page_in || layout.height_in > largest_page_in) {
    char why[160];
    std::snprintf(why, sizeof why, "the page would be %.1f by %.1f inches, beyond the %.0f inches a page may have",
                  layout.width_in, layout.height_in, largest_page_in);
    return why;
  }
  // A cut-off picture would pass for the whole plot, and a failed one must not cost the last good
  // one: the page goes to a file beside the picture that replaces it only when complete.
  ReplacementFile out(file.path);
  if (!out.failure().empty()) return out.failure();
  std::string why = file.format == PageFormat::png ? draw_png_page(picture, layout, file, out)
                                                   : draw_vector_page(picture, layout, file, out);
  release_font_caches();
  if (!why.empty()) return why;
  return out.commit();
}

}  // namespace mapsheet::render
