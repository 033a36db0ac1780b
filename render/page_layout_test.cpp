#include "render/page_layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace mapsheet::render {
namespace {

TEST(paper_named, takes_names_in_either_case_and_sizes_in_mm_or_inches) {
  struct Case {
    const char* text;
    std::optional<Paper> expected;
  } cases[] = {
      {"a4", Paper{"a4", 210, 297}},
      {"Letter", Paper{"letter", 215.9, 279.4}},
      {"210x297mm", Paper{"210x297mm", 210, 297}},
      {"8.5x11IN", Paper{"8.5x11in", 215.9, 279.4}},
      {"b9", std::nullopt},
      {"0x297mm", std::nullopt},   // no paper without a width
      {"210x297", std::nullopt},   // a size needs its unit
      {"210x297cm", std::nullopt},
      {"x297mm", std::nullopt},
      {"fit", std::nullopt},       // the front end's word, not a paper
  };
  for (const Case& c : cases) {
    const std::optional<Paper> paper = paper_named(c.text);
    ASSERT_EQ(paper.has_value(), c.expected.has_value()) << c.text;
    if (!paper) continue;
    EXPECT_EQ(paper->name, c.expected->name) << c.text;
    EXPECT_DOUBLE_EQ(paper->width_mm, c.expected->width_mm) << c.text;
    EXPECT_DOUBLE_EQ(paper->height_mm, c.expected->height_mm) << c.text;
  }
}

TEST(lay_out_page, centres_the_plot_on_the_paper_turned_to_it_and_refuses_one_too_small) {
  const Box wide{0, 0, 2032, 1016};  // 2 by 1 inches
  const PageLayout own = *lay_out_page(wide, std::nullopt);
  EXPECT_DOUBLE_EQ(own.width_in, 2);
  EXPECT_DOUBLE_EQ(own.height_in, 1);
  const PageLayout letter = *lay_out_page(wide, paper_named("letter"));
  EXPECT_DOUBLE_EQ(letter.width_in, 11);  // turned: the plot is wider than high
  EXPECT_DOUBLE_EQ(letter.height_in, 8.5);
  EXPECT_DOUBLE_EQ(letter.shown.min_x, -4.5 * units_per_inch);
  EXPECT_DOUBLE_EQ(letter.shown.max_y, 1016 + 3.75 * units_per_inch);
  EXPECT_FALSE(lay_out_page(wide, paper_named("40x40mm")));
  EXPECT_GT(lay_out_page(Box{}, std::nullopt)->width_in, 0);  // a plot of nothing still has a page
}

TEST(smallest_paper_for, picks_the_named_paper_of_least_area_that_holds_the_plot) {
  EXPECT_EQ(smallest_paper_for({0, 0, 1800, 1400})->name, "a5");
  EXPECT_EQ(smallest_paper_for({0, 0, 8636, 11176})->name, "letter");  // 8.5 by 11 in exactly
  EXPECT_EQ(smallest_paper_for({0, 0, 18836, 27676})->name, "ansi-d");  // the demo
  EXPECT_FALSE(smallest_paper_for({0, 0, 100000, 100000}));
}

}  // namespace
}  // namespace mapsheet::render
