#include "screen/dialogue_follower.h"

#include <array>
#include <string_view>

namespace mapsheet::screen {
namespace {

constexpr std::array<std::string_view, 4> corner_words{"NORTHWEST", "SOUTHWEST", "SOUTHEAST", "NORTHEAST"};
constexpr int identifier_length = 5;
// Capture ends at an identifier greater than this, compared character by character.
constexpr std::string_view stop_identifier_limit = "90000";

// The key's value as digitize reads it: a digit is its value, any other key 0 (a point on).
int key_value(char key) { return key >= '0' && key <= '9' ? key - '0' : 0; }

}  // namespace

ReportMeaning follow_report(DialogueState& state, char key) {
  if (state.ended) return {ReportRole::after_end, 0, {}};
  if (state.corners < static_cast<int>(corner_words.size())) return {ReportRole::corner, state.corners++, {}};
  if (state.identifier_keys < identifier_length) {
    state.identifier[static_cast<std::size_t>(state.identifier_keys)] = key;
    const int position = ++state.identifier_keys;
    if (position == identifier_length) {
      state.points = 0;
      if (std::string_view(state.identifier) > stop_identifier_limit) state.ended = true;
    }
    return {ReportRole::identifier, position, state.identifier};
  }
  const int number = ++state.points;
  ReportRole role = ReportRole::point;
  if (key_value(key) == 1) role = ReportRole::last_point;
  if (key_value(key) == 2) role = ReportRole::closing_point;
  if (role != ReportRole::point) state.identifier_keys = 0;
  return {role, number, state.identifier};
}

std::string next_request(const DialogueState& state) {
  if (state.ended) return "CAPTURE ENDED";
  if (state.corners < static_cast<int>(corner_words.size()))
    return std::string(corner_words[static_cast<std::size_t>(state.corners)]) + " CORNER";
  if (state.identifier_keys < identifier_length)
    return "IDENTIFIER KEY " + std::to_string(state.identifier_keys + 1) + " OF 5 (> 90000 TO STOP)";
  if (state.points == 0) return "FIRST POINT OF " + state.identifier + " (ITS CENTER)";
  return "NEXT POINT OF " + state.identifier + " (0 ON, 1 LAST, 2 CLOSE THE AREA)";
}

std::string role_name(ReportRole role) {
  switch (role) {
    case ReportRole::corner: return "corner";
    case ReportRole::identifier: return "identifier";
    case ReportRole::point: return "point";
    case ReportRole::last_point: return "last point";
    case ReportRole::closing_point: return "closing point";
    case ReportRole::after_end: return "after the end";
  }
  return {};
}

}  // namespace mapsheet::screen
