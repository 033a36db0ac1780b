#pragma once
// The whole digitizing run: the opening dialogue and record files, the tablet channel, map
// registration, the instructions screen, feature capture until the stop identifier, and closing.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "digitize/capture.h"

namespace mapsheet::digitize {

// The trap armed around the opening of the tablet channel, the only trap of the run.
inline constexpr int tablet_open_trap = 1;

// The instructions screen, one entry per screen line (empty entries are empty lines).
inline constexpr std::array<std::string_view, 23> instruction_lines{
    "",
    "",
    "",
    "VORNEX DIGITIZING PROGRAM",
    "",
    "INSTRUCTIONS",
    "",
    "ENTER DATA ON DIGITIZER AS FOLLOWS:",
    "",
    "1.  AT LOUD BEEP ENTER FIVE DIGITS FOR IDENTIFIER",
    "    (IDENTIFIER > 90000 TO STOP)",
    "",
    "2.  AT SOFT BEEP ENTER DATA USING KEYS AS DEFINED BELOW",
    "",
    "             0 KEY - POINT ON LINE OR AREA",
    "",
    "             1 KEY - SINGLE POINT OR LAST POINT ON LINE",
    "",
    "             2 KEY - POINT AND THEN CLOSE THE AREA",
    "",
    "FIRST POINT IS CENTER OF AREA, LINE OR SINGLE POINT",
    "      AND WILL CONSTITUTE ZELT POINT RECORD",
    "SUBSEQUENT POINTS DEFINE LINE OR AREA OUTLINE",
};

// Opens the tablet channel under the run's trap: a failure 57 opens it again (after a short,
// break-aware pause), as often as it recurs; any other failure ends the run as a handler without
// resume does (untrapped 19 "No RESUME"), its report followed by a line naming the port's device,
// its setting and what is wrong. Disarms the trap once the channel is open.
void open_tablet_with_retry();

// A file the run wrote, for the summary: what it is ("POINT FILE") and where it is on the host.
struct WrittenFile {
  std::string_view label;
  std::string place;
};

// The end-of-run summary: the features written by kind and their points, then one line per file.
std::vector<std::string> run_summary_lines(const CaptureTally& tally, const std::vector<WrittenFile>& files);

// Shows a line naming the tablet port's device, its setting and its problem when it cannot be
// opened, so that the operator knows before typing the corners.
void warn_if_tablet_port_unusable();

// Shows the instructions screen.
void show_instructions();

// Runs digitize from its opening dialogue to the closing of every channel. Every failure after the
// tablet channel is open is untrapped and ends the run through the caller (run_program).
void run_digitizer();

}  // namespace mapsheet::digitize
