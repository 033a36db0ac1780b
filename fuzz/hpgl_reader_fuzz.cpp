// The HP-GL reader on any bytes (a plot file, a plotter recording, or neither): a picture whose
// every mark can be drawn (strokes and fills with points, windows that exist, finite numbers),
// problems told at offsets inside the stream, and a page laid out for it; never a crash or a hang.

#include <algorithm>
#include <cmath>
#include <cstring>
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
  // Read in pieces (their size from the input's first byte) the stream gives the same marks and
  // problems as read whole.
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 16;
  std::size_t at = 0;
  std::size_t marks = 0;
  const render::Picture streamed = render::read_plot(
      [&](char* buffer, std::size_t room) {
        const std::size_t n = std::min({piece, room, size - at});
        std::memcpy(buffer, data + at, n);
        at += n;
        return n;
      },
      [&](const render::Mark& mark, const render::Picture&) {
        if (marks >= picture.marks.size() || mark.parts.size() != picture.marks[marks].parts.size() ||
            mark.text != picture.marks[marks].text)
          std::abort();
        ++marks;
      });
  if (marks != picture.marks.size() || streamed.instructions != picture.instructions ||
      streamed.problems.size() != picture.problems.size())
    std::abort();
  for (std::size_t k = 0; k < picture.problems.size(); ++k) {
    if (streamed.problems[k].offset != picture.problems[k].offset) std::abort();
  }
  const render::Box extent = render::plot_extent(picture);
  if (extent.width() < 0 || extent.height() < 0) std::abort();
  const std::optional<render::PageLayout> page = render::lay_out_page(extent, render::paper_named("a4"));
  if (page && (page->width_in <= 0 || page->height_in <= 0)) std::abort();
  return 0;
}
