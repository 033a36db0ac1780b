#pragma once
// A PDF page written as the marks come, without cairo: the content stream in plotter units under one
// scale to points, whole numbers as the plot has them, deflated as it is written. Strokes, fills,
// labels (in the label face, embedded), dash patterns and windows are drawn as cairo_drawing.h
// draws them on a page. The page's size is known only at the end: the page object follows the
// content, so one pass over the plot is enough.

#include <string>
#include <vector>

#include <zlib.h>

#include "render/label_face.h"
#include "render/page_layout.h"
#include "render/picture.h"
#include "render/replacement_file.h"

namespace mapsheet::render {

class PdfPage {
 public:
  // Starts the picture under a temporary name beside `path` (render/replacement_file.h).
  explicit PdfPage(const std::string& path);
  ~PdfPage();
  PdfPage(const PdfPage&) = delete;
  PdfPage& operator=(const PdfPage&) = delete;

  // Draws the mark; `plot` holds its window.
  void take(const Mark& mark, const Picture& plot);
  // Ends the page at the layout's size and puts the file in place. Returns an empty text then, or
  // why not (a page beyond 200 inches, a write that failed); the path keeps what it had.
  std::string finish(const PageLayout& layout);

 private:
  void set_window(int window, const Picture& plot);
  void set_colour(int pen, bool fill);
  void set_dashes(const std::vector<double>& dashes);
  void add_subpath(const Subpath& part, bool closed);
  void add_label(const Mark& mark);
  void point(Point p, const char* op);
  void deflate_content(int flush);
  std::size_t begin_object();
  void write_font_objects(std::size_t& font);

  ReplacementFile out_;
  std::string content_;  // the stream's next bytes, deflated a block at a time
  std::string deflated_;
  z_stream zlib_{};
  bool zlib_ready_ = false;
  std::vector<std::size_t> object_offsets_;
  // The graphics state the stream has set: -2 is none yet; windows and colours are pens' numbers.
  int window_ = -2;
  int stroke_pen_ = -2;
  int fill_pen_ = -2;
  std::vector<double> dashes_;
  bool dashes_set_ = false;
  bool labels_ = false;
  LabelFace face_;
};

}  // namespace mapsheet::render
