#pragma once
// What digitize does with each report the screen tablet sends, followed from the reports alone, so
// the page can say what digitize asks for next: the four corners (NW, SW, SE, NE), then for each
// feature five identifier keys and its points, where key 1 ends the feature and key 2 closes it as
// an area, until an identifier greater than "90000" ends capture.

#include <string>

namespace mapsheet::screen {

// What one report was to digitize.
enum class ReportRole { corner, identifier, point, last_point, closing_point, after_end };

struct ReportMeaning {
  ReportRole role = ReportRole::corner;
  int index = 0;  // corner: 0-3 (NW, SW, SE, NE); identifier: key 1-5; points: the point's number
  std::string identifier;  // the feature's identifier (points, and the fifth identifier key)
};

// Where the dialogue stands.
struct DialogueState {
  int corners = 0;               // corner reports sent (0-4)
  int identifier_keys = 0;       // keys of the current identifier sent (0-5)
  std::string identifier = "     ";  // as digitize holds it: five blanks at the start, then overwritten
  int points = 0;                // points of the current feature sent
  bool ended = false;            // the stop identifier was entered
};

// Follows one report with cursor key `key`; returns what it was.
ReportMeaning follow_report(DialogueState& state, char key);

// What digitize waits for next: "NORTHWEST CORNER", "IDENTIFIER KEY 2 OF 5", "FIRST POINT OF 10001
// (ITS CENTER)", "NEXT POINT OF 10001 (0 ON, 1 LAST, 2 CLOSE THE AREA)", "CAPTURE ENDED".
std::string next_request(const DialogueState& state);

// The role's name in the reports list: "corner", "identifier", "point", "last point", ...
std::string role_name(ReportRole role);

}  // namespace mapsheet::screen
