#include "records/corner_plausibility.h"

#include <gtest/gtest.h>

namespace mapsheet::records {
namespace {

// The rules at their edges; the dialogue test shows each refusal as the operator meets it.
TEST(corner_refusal, accepts_the_edges_of_each_rule_and_refuses_just_past_them) {
  constexpr ControlCorners sheet{{{40.125, 105.125}, {40, 105.125}, {40, 105}, {40.125, 105}}};
  struct Case {
    const char* what;
    Corner corner;
    geodesy::GeoPoint position;
    bool refused;
  };
  const Case cases[] = {
      {"the pole", northwest, {90, 105}, false},
      {"past the pole", northwest, {90.000001, 105}, true},
      {"the equator", northwest, {0, 105}, false},
      {"the Greenwich meridian", northwest, {40, 0}, false},
      {"the date line", northwest, {40, 180}, false},
      {"past the date line", northwest, {40, 180.000001}, true},
      {"SW level with NW", southwest, {40.125, 105.125}, true},
      {"SE straight below NW", southeast, {40, 105.125}, true},
      {"SE level with NW", southeast, {40.125, 105}, true},
      {"NE level with SE", northeast, {40, 105}, true},
      {"NE above NW", northeast, {40.125, 105.125}, true},
      {"NE 6 degrees east of NW", northeast, {40.125, 99.125}, false},
      {"NE more than 6 degrees east of NW", northeast, {40.125, 99.12}, true},
      {"SW 6 degrees south of NW", southwest, {34.125, 105.125}, false},
      {"SW more than 6 degrees south of NW", southwest, {34.12, 105.125}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto refusal = corner_refusal(sheet, c.corner, c.position);
    EXPECT_EQ(refusal.has_value(), c.refused) << (refusal ? refusal->line : "");
    if (refusal) {
      EXPECT_TRUE(refusal->line.starts_with(std::string(corner_names[c.corner]) + " CORNER REFUSED: "));
    }
  }
}

// A rule about two corners names the earlier one, where the mistake may be; a rule about the corner
// alone names none.
TEST(corner_refusal, names_the_earlier_corner_of_a_rule_about_two) {
  constexpr ControlCorners sheet{{{40.125, 105.125}, {40, 105.125}, {40, 105}, {40.125, 105}}};
  struct Case {
    const char* what;
    Corner corner;
    geodesy::GeoPoint position;
    std::optional<Corner> earlier_corner;
  } cases[] = {
      {"past the pole", southeast, {90.5, 105}, std::nullopt},
      {"a minus sign", southeast, {40, -105}, std::nullopt},
      {"SW level with NW", southwest, {40.125, 105.125}, northwest},
      {"SE west of SW", southeast, {40, 105.25}, northwest},
      {"NE level with SE", northeast, {40, 105}, southwest},
      {"NE far east of NW", northeast, {40.125, 99}, northwest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto refusal = corner_refusal(sheet, c.corner, c.position);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->earlier_corner, c.earlier_corner) << refusal->line;
  }
}

TEST(first_corner_refusal, names_the_first_corner_of_a_set_that_breaks_a_rule) {
  EXPECT_FALSE(first_corner_refusal({{{40.125, 105.125}, {40, 105.125}, {40, 105}, {40.125, 105}}}));
  // The corner lines in the wrong order: NE first.
  EXPECT_EQ(first_corner_refusal({{{40.125, 105}, {40, 105.125}, {40, 105}, {40.125, 105.125}}}),
            "SOUTHEAST CORNER REFUSED: IT MUST LIE EAST OF THE NORTHWEST CORNER");
  EXPECT_EQ(first_corner_refusal({{{40.125, 105.125}, {40, 105.125}, {40, 105}, {-40.125, 105}}}),
            "NORTHEAST CORNER REFUSED: LATITUDE MUST BE 0 TO 90 DEGREES NORTH");
}

}  // namespace
}  // namespace mapsheet::records
