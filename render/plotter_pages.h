#pragma once
// Plots for today's pen plotters, written as the marks come, every mark as its pen paths
// (render/pen_paths.h):
//  - an SVG for vpype, saxi and AxiDraw-style plotters: a group per pen (an Inkscape layer named
//    by the pen's number, "1 pen 1"), strokes only in the pen's colour and width, true size in
//    millimetres; each pen's paths in drawing order (held in a scratch file per pen until the end,
//    so memory stays flat);
//  - HP-GL/2 for cutters and plotters that refuse the old dialect: IN, SP and PU/PD with whole
//    plotter units only, none of the old dialect's device-control sequences, line types, polygon
//    fills or labels, whose meaning the two dialects do not share.

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/hershey_font.h"
#include "render/page_layout.h"
#include "render/pen_paths.h"
#include "render/picture.h"
#include "render/replacement_file.h"

namespace mapsheet::render {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// What both plotter pages share: the label font, read at the first label.
struct PenPathMaker {
  std::vector<PenPath> paths;  // the mark's, reused
  std::optional<HersheyFont> font;
  std::string failure;         // the font could not be read
  // The mark's paths in `paths`; false (failure set) when it is a label and there is no font.
  bool make(const Mark& mark, const Picture& plot);
};

class PlotterSvgPage {
 public:
  // Starts the picture under a temporary name beside `path` (render/replacement_file.h).
  explicit PlotterSvgPage(const std::string& path);
  void take(const Mark& mark, const Picture& plot);
  // Writes the pens' groups at the layout's size and puts the file in place: empty, or why not
  // (no Hershey font for a label, a write that failed); the path keeps what it had.
  std::string finish(const PageLayout& layout);

 private:
  ReplacementFile out_;
  PenPathMaker maker_;
  std::map<int, std::unique_ptr<std::FILE, FileCloser>> pens_;  // each pen's paths so far
  std::string text_;
  std::string failure_;
};

class Hpgl2Page {
 public:
  explicit Hpgl2Page(const std::string& path);
  void take(const Mark& mark, const Picture& plot);
  // Ends the plot and puts the file in place: empty, or why not, as PlotterSvgPage::finish (the
  // plotter's own sheet is the page: the layout is not needed).
  std::string finish(const PageLayout& layout);

 private:
  ReplacementFile out_;
  PenPathMaker maker_;
  std::string text_;
  int pen_ = 0;
};

}  // namespace mapsheet::render
