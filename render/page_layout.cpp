#include "render/page_layout.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <utility>

namespace mapsheet::render {
namespace {

constexpr double points_per_inch = 72.0;
constexpr double smallest_page_in = 1.0 / points_per_inch;

struct NamedPaper {
  std::string_view name;
  double width_mm;
  double height_mm;
};

// ISO 216 and the North American sizes (ANSI A to E are letter, tabloid and the larger sheets).
constexpr std::array<NamedPaper, 12> named_papers{{
    {"a4", 210, 297}, {"a3", 297, 420}, {"a2", 420, 594}, {"a1", 594, 841}, {"a0", 841, 1189},
    {"letter", 215.9, 279.4}, {"legal", 215.9, 355.6}, {"tabloid", 279.4, 431.8},
    {"ansi-c", 431.8, 558.8}, {"ansi-d", 558.8, 863.6}, {"ansi-e", 863.6, 1117.6}, {"a5", 148, 210},
}};

std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

bool read_length(std::string_view text, double& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  return error == std::errc{} && end == text.data() + text.size() && value > 0;
}

}  // namespace

std::optional<Paper> paper_named(std::string_view text) {
  const std::string name = lower(text);
  for (const NamedPaper& paper : named_papers) {
    if (paper.name == name) return Paper{name, paper.width_mm, paper.height_mm};
  }
  if (name.size() < 3) return std::nullopt;
  const std::string_view unit = std::string_view(name).substr(name.size() - 2);
  const double mm_per_unit = unit == "mm" ? 1.0 : unit == "in" ? mm_per_inch : 0.0;
  const std::string_view size = std::string_view(name).substr(0, name.size() - 2);
  const auto cross = size.find('x');
  double width = 0;
  double height = 0;
  if (mm_per_unit == 0 || cross == std::string_view::npos || !read_length(size.substr(0, cross), width) ||
      !read_length(size.substr(cross + 1), height)) {
    return std::nullopt;
  }
  return Paper{name, width * mm_per_unit, height * mm_per_unit};
}

std::string known_paper_names() {
  std::string names;
  for (const NamedPaper& paper : named_papers) names += (names.empty() ? "" : ", ") + std::string(paper.name);
  return names;
}

std::optional<Paper> smallest_paper_for(const Box& extent) {
  std::optional<Paper> smallest;
  for (const NamedPaper& named : named_papers) {
    const Paper paper{std::string(named.name), named.width_mm, named.height_mm};
    if (!lay_out_page(extent, paper)) continue;
    if (!smallest || paper.width_mm * paper.height_mm < smallest->width_mm * smallest->height_mm) smallest = paper;
  }
  return smallest;
}

std::optional<PageLayout> lay_out_page(const Box& extent, const std::optional<Paper>& paper) {
  const double plot_width_in = extent.width() / units_per_inch;
  const double plot_height_in = extent.height() / units_per_inch;
  if (!paper) {
    return PageLayout{std::max(plot_width_in, smallest_page_in), std::max(plot_height_in, smallest_page_in), extent};
  }
  double width_in = paper->width_mm / mm_per_inch;
  double height_in = paper->height_mm / mm_per_inch;
  if ((plot_width_in > plot_height_in) != (width_in > height_in)) std::swap(width_in, height_in);
  if (plot_width_in > width_in || plot_height_in > height_in) return std::nullopt;
  const double margin_x = (width_in - plot_width_in) / 2 * units_per_inch;
  const double margin_y = (height_in - plot_height_in) / 2 * units_per_inch;
  return PageLayout{width_in, height_in,
                    {extent.min_x - margin_x, extent.min_y - margin_y, extent.max_x + margin_x, extent.max_y + margin_y}};
}

std::string page_size_failure(const PageLayout& layout) {
  if (layout.width_in <= largest_page_in && layout.height_in <= largest_page_in) return {};
  char why[160];
  std::snprintf(why, sizeof why, "the page would be %.1f by %.1f inches, beyond the %.0f inches a page may have",
                layout.width_in, layout.height_in, largest_page_in);
  return why;
}

}  // namespace mapsheet::render
