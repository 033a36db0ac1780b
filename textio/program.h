#pragma once
// The frame of each program's main: host set-up, the run, and every way a run ends.

#include <functional>

namespace mapsheet::textio {

// Sets up the host (terminal, break signals, screen cleared), runs `run`, and ends the program:
// normally (one line end on the screen, every channel closed, status 0; a file that cannot be
// completed then is reported as an untrapped failure, status 1); after an untrapped failure
// (its message and place, every channel closed with its end mark, status 1); after a break
// ("*Break*", channels closed, status 130). Returns the exit status.
int run_program(const std::function<void()>& run);

}  // namespace mapsheet::textio
