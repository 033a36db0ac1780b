// The HP-GL reader on any bytes (a plot file, a plotter recording, or neither): a picture whose
// every mark can be drawn (strokes and fills with points, windows that exist, finite numbers),
// problems told at offsets inside the stream, and a page laid out for it; never a crash or a hang.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "render/hpgl_lexer.h"
#include "render/hpgl_reader.h"
#include "render/page_layout.h"

namespace {

namespace render = mapsheet::render;

bool finite(render::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view stream(reinterpret_cast<const char*>(data), size);
  const render::Picture picture = render::read_plot(stream);
  const std::size_t plot_size = render::make_lexer(stream).stream.size();
  for (const render::Problem& problem : picture.problems) {
    if (problem.offset >= plot_size || problem.text.empty()) std::abort();
  }
  for (const render::Mark& mark : picture.marks) {
    if (mark.window != render::no_window && (mark.window < 0 || static_cast<std::size_t>(mark.window) >= picture.windows.size()))
      std::abort();
    if (mark.kind != render::MarkKind::label && mark.parts.empty()) std::abort();
    for (const render::Subpath& part : mark.parts) {
      if (part.points.empty() || part.circle_radius < 0) std::abort();
      for (const render::Point& p : part.points) {
        if (!finite(p)) std::abort();
      }
    }
    if (mark.kind == render::MarkKind::label && (mark.text.empty() || !finite(mark.at))) std::abort();
  }
  const render::Box extent = render::plot_extent(picture);
  if (extent.width() < 0 || extent.height() < 0) std::abort();
  const std::optional<render::PageLayout> page = render::lay_out_page(extent, render::paper_named("a4"));
  if (page && (page->width_in <= 0 || page->height_in <= 0)) std::abort();
  return 0;
}
