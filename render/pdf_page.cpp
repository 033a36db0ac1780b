#include "render/pdf_page.h"

#include <cmath>
#include <cstdio>

#include "render/path_numbers.h"
#include "render/pens.h"

namespace mapsheet::render {
namespace {

// zlib level 1: measured on the largest bench plot, level 1 deflates the content stream in a third
// of the time of level 3 (and a ninth of the default level 6) for a file about 10 % larger.
constexpr int deflate_level = 1;
constexpr std::size_t content_block = 1 << 16;  // content bytes deflated at a time
constexpr double points_per_inch = 72.0;
constexpr double pen_width_units = pen_width_mm / mm_per_inch * units_per_inch;
constexpr std::size_t content_object = 1;
constexpr std::size_t length_object = 2;
constexpr int no_state = -2;

void append_name(std::string& out, const std::string& name) {
  out += '/';
  for (const char c : name) {
    const bool regular = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_' || c == '.' || c == '+';
    if (regular) {
      out += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "#%02X", static_cast<unsigned char>(c));
      out += escaped;
    }
  }
}

void append_fixed(std::string& out, double value, const char* format = "%.4f") {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  out += text;
}

std::string deflated(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), deflate_level) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

}  // namespace

PdfPage::PdfPage(const std::string& path) : out_(path) {
  out_.write("%PDF-1.6\n%\xe2\xe3\xcf\xd3\n");
  object_offsets_.push_back(0);  // object 0 heads the free list
  begin_object();
  out_.write("1 0 obj\n<< /Length 2 0 R /Filter /FlateDecode >>\nstream\n");
  zlib_ready_ = deflateInit(&zlib_, deflate_level) == Z_OK;
  content_.reserve(content_block * 2);
  // Round caps and joins, the pen's width, and one scale from plotter units to points: every
  // number after it is the plot's own.
  content_ += "1 J 1 j ";
  append_number(content_, pen_width_units);
  content_ += " w\n";
  append_fixed(content_, points_per_inch / units_per_inch, "%.12f");
  content_ += " 0 0 ";
  append_fixed(content_, points_per_inch / units_per_inch, "%.12f");
  content_ += " 0 0 cm\n";
}

PdfPage::~PdfPage() {
  if (zlib_ready_) deflateEnd(&zlib_);
}

std::size_t PdfPage::begin_object() {
  object_offsets_.push_back(out_.size());
  return object_offsets_.size() - 1;
}

void PdfPage::deflate_content(int flush) {
  if (!zlib_ready_) return;
  zlib_.next_in = reinterpret_cast<Bytef*>(content_.data());
  zlib_.avail_in = static_cast<uInt>(content_.size());
  deflated_.resize(content_block);
  do {
    zlib_.next_out = reinterpret_cast<Bytef*>(deflated_.data());
    zlib_.avail_out = static_cast<uInt>(deflated_.size());
    deflate(&zlib_, flush);
    out_.write({deflated_.data(), deflated_.size() - zlib_.avail_out});
  } while (zlib_.avail_out == 0);
  content_.clear();
}

// The most written text of all: one point, formatted in place and appended at once.
void PdfPage::point(Point p, const char* op) {
  char text[2 * longest_number + 8];
  char* end = write_number(text, p.x);
  *end++ = ' ';
  end = write_number(end, p.y);
  *end++ = ' ';
  while (*op != 0) *end++ = *op++;
  *end++ = '\n';
  content_.append(text, end);
}

// A window clips everything drawn in it; q and Q bound the clip, so the colours and dashes set
// inside are gone after it.
void PdfPage::set_window(int window, const Picture& plot) {
  if (window_ >= 0) {
    content_ += "Q\n";
    stroke_pen_ = fill_pen_ = no_state;
    dashes_set_ = false;
  }
  window_ = window;
  if (window == no_window) return;
  const Box& box = plot.windows[static_cast<std::size_t>(window)];
  content_ += "q ";
  append_number(content_, box.min_x);
  content_ += ' ';
  append_number(content_, box.min_y);
  content_ += ' ';
  append_number(content_, box.width());
  content_ += ' ';
  append_number(content_, box.height());
  content_ += " re W n\n";
}

void PdfPage::set_colour(int pen, bool fill) {
  int& current = fill ? fill_pen_ : stroke_pen_;
  if (current == pen) return;
  current = pen;
  const Colour colour = pen_colour(pen);
  for (const double part : {colour.red, colour.green, colour.blue}) {
    append_number(content_, part);
    content_ += ' ';
  }
  content_ += fill ? "rg\n" : "RG\n";
}

void PdfPage::set_dashes(const std::vector<double>& dashes) {
  if (dashes_set_ && dashes == dashes_) return;
  dashes_set_ = true;
  dashes_ = dashes;
  content_ += '[';
  for (std::size_t k = 0; k < dashes.size(); ++k) {
    if (k > 0) content_ += ' ';
    append_number(content_, dashes[k]);
  }
  content_ += "] 0 d\n";
}

void PdfPage::add_subpath(const Subpath& part, bool closed) {
  const Point first = part.points.front();
  if (part.circle_radius > 0) {
    point({first.x + part.circle_radius, first.y}, "m");
    for (const Curve& curve : circle_curves(first, part.circle_radius)) {
      for (const Point p : {curve.control_1, curve.control_2}) {
        append_number(content_, p.x);
        content_ += ' ';
        append_number(content_, p.y);
        content_ += ' ';
      }
      point(curve.to, "c");
    }
    content_ += "h\n";
    return;
  }
  point(first, "m");
  if (part.points.size() == 1) point(first, "l");  // a dot: round caps draw it
  for (std::size_t k = 1; k < part.points.size(); ++k) point(part.points[k], "l");
  if (closed) content_ += "h\n";
}

// Each character in its cell, pitch apart, as the plotter draws them: the face's own advance
// made up to the pitch with character spacing, or glyph by glyph where the face is not monospace.
// A byte beyond ASCII has no glyph the plotter and the face would agree on and shows as '?'.
void PdfPage::add_label(const Mark& mark) {
  if (!labels_) {
    labels_ = true;
    face_ = find_label_face();
  }
  const double size = mark.cap_height / cap_height_per_em;
  content_ += "BT /F1 ";
  append_number(content_, size);
  content_ += " Tf ";
  const auto width_of = [&](char c) { return face_.widths[static_cast<std::size_t>(c - first_label_character)]; };
  std::string text;
  for (char c : mark.text) {
    if (c < first_label_character || c > last_label_character) c = '?';
    text += c;
  }
  append_number(content_, face_.fixed_pitch ? mark.pitch - width_of(' ') / 1000 * size : 0);
  content_ += " Tc ";
  append_number(content_, mark.at.x);
  content_ += ' ';
  append_number(content_, mark.at.y);
  content_ += " Td ";
  content_ += face_.fixed_pitch ? "(" : "[(";
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '(' || c == ')' || c == '\\') content_ += '\\';
    content_ += c;
    if (!face_.fixed_pitch && k + 1 < text.size()) {
      content_ += ") ";
      append_number(content_, width_of(c) - mark.pitch / size * 1000);
      content_ += " (";
    }
  }
  content_ += face_.fixed_pitch ? ") Tj ET\n" : ")] TJ ET\n";
}

void PdfPage::take(const Mark& mark, const Picture& plot) {
  if (mark.window != window_) set_window(mark.window, plot);
  switch (mark.kind) {
    case MarkKind::stroke: {
      set_colour(mark.pen, false);
      set_dashes(mark.dashes);
      const Subpath& part = mark.parts.front();
      if (mark.dots_only && part.circle_radius == 0) {
        for (const Point& p : part.points) {
          point(p, "m");
          point(p, "l");
        }
      } else {
        add_subpath(part, false);
      }
      content_ += "S\n";
      break;
    }
    case MarkKind::fill:
      set_colour(mark.pen, true);
      for (const Subpath& part : mark.parts) add_subpath(part, true);
      content_ += "f*\n";
      break;
    case MarkKind::label:
      set_colour(mark.pen, true);
      add_label(mark);
      break;
  }
  if (content_.size() >= content_block) deflate_content(Z_NO_FLUSH);
}

void PdfPage::write_font_objects(std::size_t& font) {
  std::string text;
  std::size_t file_object = 0;
  if (face_.kind != FontFileKind::none) {
    const std::string packed = deflated(face_.file);
    file_object = begin_object();
    text = std::to_string(file_object) + " 0 obj\n<< /Length " + std::to_string(packed.size()) +
           " /Filter /FlateDecode" +
           (face_.kind == FontFileKind::true_type ? " /Length1 " + std::to_string(face_.file.size())
                                                  : std::string(" /Subtype /OpenType")) +
           " >>\nstream\n";
    out_.write(text);
    out_.write(packed);
    out_.write("\nendstream\nendobj\n");
  }
  std::size_t descriptor = 0;
  if (file_object != 0) {
    descriptor = begin_object();
    text = std::to_string(descriptor) + " 0 obj\n<< /Type /FontDescriptor /FontName ";
    append_name(text, face_.postscript_name);
    text += " /Flags " + std::to_string(32 + (face_.fixed_pitch ? 1 : 0)) + " /FontBBox [";
    for (const double edge : face_.box) {
      text += ' ';
      append_number(text, std::round(edge));
    }
    text += " ] /ItalicAngle 0 /Ascent ";
    append_number(text, std::round(face_.ascent));
    text += " /Descent ";
    append_number(text, std::round(face_.descent));
    text += " /CapHeight ";
    append_number(text, std::round(cap_height_per_em * 1000));
    text += " /StemV 80 ";
    text += face_.kind == FontFileKind::true_type ? "/FontFile2 " : "/FontFile3 ";
    text += std::to_string(file_object) + " 0 R >>\nendobj\n";
    out_.write(text);
  }
  font = begin_object();
  text = std::to_string(font) + " 0 obj\n<< /Type /Font /Subtype ";
  text += face_.kind == FontFileKind::true_type ? "/TrueType" : "/Type1";
  text += " /BaseFont ";
  append_name(text, face_.postscript_name);
  text += " /Encoding /WinAnsiEncoding";
  if (descriptor != 0) {
    text += " /FirstChar " + std::to_string(static_cast<int>(first_label_character)) + " /LastChar " +
            std::to_string(static_cast<int>(last_label_character)) + " /Widths [";
    for (const double width : face_.widths) {
      text += ' ';
      append_number(text, std::round(width));
    }
    text += " ] /FontDescriptor " + std::to_string(descriptor) + " 0 R";
  }
  text += " >>\nendobj\n";
  out_.write(text);
}

std::string PdfPage::finish(const PageLayout& layout) {
  const double width = layout.width_in * points_per_inch;
  const double height = layout.height_in * points_per_inch;
  if (std::string why = page_size_failure(layout); !why.empty()) {
    out_.abandon();
    return why;
  }
  if (window_ >= 0) content_ += "Q\n";
  deflate_content(Z_FINISH);
  if (!zlib_ready_) {
    out_.abandon();
    return "zlib could not be set up";
  }
  out_.write("\nendstream\nendobj\n");
  begin_object();
  out_.write(std::to_string(length_object) + " 0 obj\n" + std::to_string(zlib_.total_out) + "\nendobj\n");
  std::size_t font = 0;
  if (labels_) write_font_objects(font);
  // The page shows the part of the sheet the layout gives, in points of the same scale.
  const double scale = points_per_inch / units_per_inch;
  const std::size_t page = object_offsets_.size();
  std::string text = std::to_string(begin_object()) + " 0 obj\n<< /Type /Page /Parent " + std::to_string(page + 1) +
                     " 0 R /MediaBox [";
  for (const double edge : {layout.shown.min_x * scale, layout.shown.min_y * scale}) {
    text += ' ';
    append_fixed(text, edge);
  }
  text += ' ';
  append_fixed(text, layout.shown.min_x * scale + width);
  text += ' ';
  append_fixed(text, layout.shown.min_y * scale + height);
  text += " ] /Contents " + std::to_string(content_object) + " 0 R /Resources <<";
  if (labels_) text += " /Font << /F1 " + std::to_string(font) + " 0 R >>";
  text += " >> >>\nendobj\n";
  out_.write(text);
  out_.write(std::to_string(begin_object()) + " 0 obj\n<< /Type /Pages /Kids [" + std::to_string(page) +
             " 0 R] /Count 1 >>\nendobj\n");
  const std::size_t catalog = begin_object();
  out_.write(std::to_string(catalog) + " 0 obj\n<< /Type /Catalog /Pages " + std::to_string(page + 1) +
             " 0 R >>\nendobj\n");
  const std::size_t xref = out_.size();
  text = "xref\n0 " + std::to_string(object_offsets_.size()) + "\n0000000000 65535 f \n";
  for (std::size_t k = 1; k < object_offsets_.size(); ++k) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", object_offsets_[k]);
    text += entry;
  }
  text += "trailer\n<< /Size " + std::to_string(object_offsets_.size()) + " /Root " + std::to_string(catalog) +
          " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  out_.write(text);
  return out_.commit();
}

}  // namespace mapsheet::render
