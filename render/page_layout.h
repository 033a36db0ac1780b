#pragma once
// Where a plot goes on its page at true size: the page is the plot's own size, or a paper the plot
// is centred on, turned to the plot's orientation.

#include <optional>
#include <string>
#include <string_view>

#include "render/picture.h"

namespace mapsheet::render {

struct Paper {
  std::string name;
  double width_mm = 0;
  double height_mm = 0;
};

// "a4", "letter" ... (either case), or "WIDTHxHEIGHT" with "mm" or "in" after it ("210x297mm",
// "8.5x11in"); nothing when the text names no paper.
std::optional<Paper> paper_named(std::string_view text);
// The paper names paper_named knows, for a usage text.
std::string known_paper_names();
// The named paper of the least area that holds the extent either way round; nothing when none does.
std::optional<Paper> smallest_paper_for(const Box& extent);

struct PageLayout {
  double width_in = 0;   // the page (inches)
  double height_in = 0;
  Box shown;             // the part of the sheet on the page (plotter units)
};

inline constexpr double largest_page_in = 200.0;  // a PDF page's limit (14,400 points), for every kind

// Why the page cannot be drawn (beyond 200 inches either way), or empty when it can.
std::string page_size_failure(const PageLayout& layout);

// The page for the plot's extent: the extent itself (a plot of nothing gets a one-point page), or
// the paper with the extent in its middle. Nothing when the extent does not fit on the paper.
std::optional<PageLayout> lay_out_page(const Box& extent, const std::optional<Paper>& paper);

}  // namespace mapsheet::render
