#include "textio/user_facts.h"

#include <string>

namespace mapsheet::textio {

std::string exit_status_line() {
  std::string line = "Exit status:";
  for (const ExitStatus& exit : exit_statuses) {
    if (exit.programs != dialogue_programs) continue;
    line.append(line.back() == ':' ? " " : ", ").append(std::to_string(exit.status)).append(" ").append(exit.meaning);
  }
  return line + ".\n";
}

}  // namespace mapsheet::textio
