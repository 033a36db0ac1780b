#pragma once
// The opening of every digitizing run: the base name, the point and outline files opened new or
// for appending, and the four control corners typed in (saved to the corner file and the printer
// log) or reloaded from the corner file of an earlier run.

#include <string>
#include <string_view>

#include "digitize/registration.h"

namespace mapsheet::digitize {

inline constexpr std::string_view base_name_prompt = "ENTER FILENAME PORTION OF OUTPUT FILENAME: ";
inline constexpr std::string_view new_file_prompt = "IS THIS A NEW FILE? (Y/N): ";

// What the opening leaves for the rest of the run.
struct PreparedSheet {
  std::string base_name;  // exactly as typed
  int point_file = 0;     // open channel of the point file
  int outline_file = 0;   // open channel of the outline file
  ControlCorners corners{};  // NW, SW, SE, NE (degrees north, degrees west)
  bool corner_file_written = false;  // the corners were typed and saved (not reloaded)
};

// The new-file answer with exactly "y" made "Y" and exactly "n" made "N"; anything else unchanged.
std::string fold_new_file_answer(std::string answer);

// The printer-log line of a typed corner without its line end: "NORTHWEST CORNER LAT/LON = ".
std::string corner_log_heading(Corner corner);

// Runs the whole opening dialogue and returns the open record files and the corners. Failures are
// untrapped: 52 for a base name that makes no valid disk file name (a device name included), 53
// for answer "N" without a corner file (the record files are already open for appending), 62 for a
// short corner file, 67/61 from the disk, and the printer failures 24, 25, 27, 68 at the first
// printer-log line that meets one.
PreparedSheet prepare_sheet();

}  // namespace mapsheet::digitize
