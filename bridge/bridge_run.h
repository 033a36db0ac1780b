#pragma once
// One run of the bridge: the tablet opened (or the recording read), the pseudo-terminal offered
// to digitize, and each key press sent to it as one whole report.

#include "bridge/bridge_options.h"

namespace mapsheet::bridge {

// Runs until the program on the terminal closes it, an interrupt, the end of a recording (then
// until the program closes the terminal), or the tablet's loss. Messages go to standard error,
// "tablet_bridge: DEVICE: what". Returns the exit status: 0 after the program closed the port or
// an interrupt, 1 when the tablet cannot be opened or read or vanished, or the pseudo-terminal
// fails.
int run_bridge(const BridgeOptions& options);

}  // namespace mapsheet::bridge
