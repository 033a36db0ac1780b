#include "screen/dialogue_follower.h"

#include <gtest/gtest.h>

#include <string>

namespace mapsheet::screen {
namespace {

// Follows the keys of `keys` and gives each report's role and what is asked after the last one.
std::string follow(const std::string& keys, DialogueState& state) {
  std::string roles;
  for (char key : keys) roles += role_name(follow_report(state, key).role).substr(0, 1);
  return roles;
}

TEST(follow_report, walks_corners_identifier_points_and_the_stop) {
  const struct {
    const char* keys;
    const char* roles;  // first letters: c corner, i identifier, p point, l last point, c closing point, a after
    const char* next;
  } cases[] = {
      {"", "", "NORTHWEST CORNER"},
      {"111", "ccc", "NORTHEAST CORNER"},
      {"1111", "cccc", "IDENTIFIER KEY 1 OF 5 (> 90000 TO STOP)"},
      {"11111000", "ccccii" "ii", "IDENTIFIER KEY 5 OF 5 (> 90000 TO STOP)"},
      {"111110001", "cccciiiii", "FIRST POINT OF 10001 (ITS CENTER)"},
      {"1111100011", "cccciiiiil", "IDENTIFIER KEY 1 OF 5 (> 90000 TO STOP)"},
      {"11111000100A", "cccciiiiippp", "NEXT POINT OF 10001 (0 ON, 1 LAST, 2 CLOSE THE AREA)"},
      {"11111000100A2", "cccciiiiipppc", "IDENTIFIER KEY 1 OF 5 (> 90000 TO STOP)"},
      {"111190000", "cccciiiii", "FIRST POINT OF 90000 (ITS CENTER)"},  // 90000 is an ordinary identifier
      {"1111900013", "cccciiiiia", "CAPTURE ENDED"},                      // 90001 stops
  };
  for (const auto& c : cases) {
    DialogueState state;
    EXPECT_EQ(follow(c.keys, state), c.roles) << c.keys;
    EXPECT_EQ(next_request(state), c.next) << c.keys;
  }
}

TEST(follow_report, numbers_points_and_keeps_the_identifier_with_them) {
  DialogueState state;
  follow("1111" "12345" "0", state);
  const ReportMeaning second = follow_report(state, '0');
  EXPECT_EQ(second.role, ReportRole::point);
  EXPECT_EQ(second.index, 2);
  EXPECT_EQ(second.identifier, "12345");
  // The next feature overwrites the identifier key by key.
  follow_report(state, '1');
  EXPECT_EQ(follow_report(state, '9').identifier, "92345");
}

}  // namespace
}  // namespace mapsheet::screen
