#pragma once
// Finding the corner file of the digitize run a screen tablet serves: from the base name the
// operator gives (`--sheet BASE`, as typed at digitize's first prompt), or, when sheet_tablet started
// digitize itself, from the point file that run holds open.

#include <optional>
#include <string>
#include <sys/types.h>

namespace mapsheet::screen {

// The host path of BASE.DEF as digitize names it (the current folder, or a drive letter's folder
// from MAPSHEET_DRIVE_<letter>; letter case as the file has it). A message when BASE cannot be a
// base name.
struct SheetPath {
  std::optional<std::string> path;
  std::string error;
};
SheetPath corner_file_of_base(const std::string& base);

// The corner file beside the point file (name ending ".PNT", any letter case) that process `pid`
// holds open, with the same name and ".DEF"; nothing while it holds none.
std::optional<std::string> corner_file_of_process(pid_t pid);

}  // namespace mapsheet::screen
