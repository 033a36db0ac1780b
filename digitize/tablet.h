#pragma once
// The digitizer tablet on the second serial port: opening its channel and reading its reports.
// Each press of a cursor key sends one report: the key, then the X and Y counts, ended by CR.

#include <string>
#include <string_view>

#include "digitize/tone_player.h"

namespace mapsheet::digitize {

// The run's tablet channel and the device it is opened on.
inline constexpr int tablet_channel = 1;
inline constexpr std::string_view tablet_device = "COM2:1200,N,8,1";

// Tablet counts become tablet units through 0.001 taken in single precision: the value the
// system has always multiplied by (1.0000000474974513E-3), so positions agree with earlier records.
inline constexpr double tablet_unit_per_count = static_cast<double>(0.001F);

// Report layout: positions counted from 0 in the text read_line returns.
inline constexpr std::size_t report_key_position = 0;
inline constexpr std::size_t report_x_position = 1;
inline constexpr std::size_t report_y_position = 7;
inline constexpr std::size_t report_count_width = 5;

// One tablet report: the cursor key (empty for an empty report) and the position in tablet units.
struct TabletReport {
  std::string key;
  double x = 0;
  double y = 0;
};

// Opens the tablet channel in device mode. Fails as the serial open does: 68 without the port,
// 24 when the tablet does not raise its handshake lines in time, 57 on a line error.
void open_tablet();

// Splits one report's text: key at position 1, X count at 2-6, Y count at 8-12, each field taken from
// the positions that exist. Blanks are skipped; a missing or non-numeric count, or one beyond five
// digits (line noise such as "1E300"), reads 0.
TabletReport split_tablet_report(std::string_view text);

// The line shown after the report of a receive overflow (69).
inline constexpr std::string_view stream_mode_advice =
    "THE TABLET MUST BE IN POINT MODE (ONE REPORT PER KEY PRESS), NOT IN STREAM MODE";

// Waits (without limit) for one whole report on the tablet channel, splits it and starts the soft
// beep. A line error raises 57, a receive overflow 69 (untrapped, with stream_mode_advice as its
// note); a break ends the run.
TabletReport read_tablet_report(TonePlayer& tones);

}  // namespace mapsheet::digitize
