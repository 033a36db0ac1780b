#include "render/label_face.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

namespace mapsheet::render {
namespace {

constexpr double courier_width = 600;
constexpr double courier_box[] = {-23, -250, 715, 805};
constexpr double courier_ascent = 629;
constexpr double courier_descent = -157;
constexpr double em = 1000;

LabelFace courier() {
  LabelFace face;
  face.widths.fill(courier_width);
  face.box = {courier_box[0], courier_box[1], courier_box[2], courier_box[3]};
  face.ascent = courier_ascent;
  face.descent = courier_descent;
  return face;
}

// The file fontconfig picks for the face, as cairo's own lookup of the same name does.
struct FoundFile {
  std::string path;
  std::string postscript_name;
};

FoundFile font_file() {
  FoundFile found;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(label_face_name));
  if (!pattern) return found;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return found;
  FcChar8* text = nullptr;
  int index = 0;
  // A face inside a collection (index above 0) cannot be embedded as a file of its own.
  if (FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch &&
      (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch || index == 0)) {
    found.path = reinterpret_cast<const char*>(text);
  }
  if (FcPatternGetString(match, FC_POSTSCRIPT_NAME, 0, &text) == FcResultMatch) {
    found.postscript_name = reinterpret_cast<const char*>(text);
  }
  FcPatternDestroy(match);
  return found;
}

FontFileKind kind_of(const std::string& file) {
  if (file.size() < 4) return FontFileKind::none;
  const std::string tag = file.substr(0, 4);
  if (tag == std::string("\0\1\0\0", 4) || tag == "true") return FontFileKind::true_type;
  if (tag == "OTTO") return FontFileKind::open_type;
  return FontFileKind::none;
}

// The widths and box of the face as cairo draws it, unhinted, at 1000 units to the em.
bool measure(LabelFace& face) {
  const std::unique_ptr<cairo_font_face_t, void (*)(cairo_font_face_t*)> font_face(
      cairo_toy_font_face_create(label_face_name, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL),
      cairo_font_face_destroy);
  cairo_matrix_t size;
  cairo_matrix_t identity;
  cairo_matrix_init_scale(&size, em, em);
  cairo_matrix_init_identity(&identity);
  const std::unique_ptr<cairo_font_options_t, void (*)(cairo_font_options_t*)> options(cairo_font_options_create(),
                                                                                        cairo_font_options_destroy);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  const std::unique_ptr<cairo_scaled_font_t, void (*)(cairo_scaled_font_t*)> font(
      cairo_scaled_font_create(font_face.get(), &size, &identity, options.get()), cairo_scaled_font_destroy);
  if (cairo_scaled_font_status(font.get()) != CAIRO_STATUS_SUCCESS) return false;
  cairo_font_extents_t extents;
  cairo_scaled_font_extents(font.get(), &extents);
  face.ascent = extents.ascent;
  face.descent = -extents.descent;
  face.box = {0, face.descent, 0, face.ascent};
  for (char c = first_label_character; c <= last_label_character; ++c) {
    const char text[2] = {c, 0};
    cairo_text_extents_t glyph;
    cairo_scaled_font_text_extents(font.get(), text, &glyph);
    face.widths[static_cast<std::size_t>(c - first_label_character)] = glyph.x_advance;
    face.box[0] = std::min(face.box[0], glyph.x_bearing);
    face.box[2] = std::max(face.box[2], glyph.x_bearing + glyph.width);
    face.box[1] = std::min(face.box[1], -(glyph.y_bearing + glyph.height));
    face.box[3] = std::max(face.box[3], -glyph.y_bearing);
    if (glyph.x_advance != face.widths.front()) face.fixed_pitch = false;
  }
  return true;
}

}  // namespace

LabelFace find_label_face() {
  const FoundFile found = font_file();
  if (found.path.empty() || found.postscript_name.empty()) return courier();
  std::ifstream input(found.path, std::ios::binary);
  LabelFace face;
  face.file.assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
  face.kind = input.bad() ? FontFileKind::none : kind_of(face.file);
  face.postscript_name = found.postscript_name;
  if (face.kind == FontFileKind::none || !measure(face)) return courier();
  return face;
}

}  // namespace mapsheet::render
