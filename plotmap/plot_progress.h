#pragma once
// What the operator sees of a long plot, beside the dialogue: while plotmap sends to the online
// plotter, the bottom line of the terminal shows the bytes sent, the bytes queued and the time the
// queue takes at the port's speed; a finished plot file gets a one-line summary (its size, its
// instructions, the plot's size). Both go to standard error and only when it is a terminal, so a
// transcript, a piped run or a script sees exactly the bytes it always did.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "textio/device.h"

namespace mapsheet::plotmap {

struct PlotGeometry;

// The point-record file a file set is posting, for the time its whole plot will take.
struct FileSetInput {
  std::string name;
  int channel = 0;
  std::uint64_t size = 0;              // bytes
  std::uint64_t written_at_start = 0;  // what the device had been given when the file set began
};

// How far a file set has come: the share of its point-record file read, and the bytes it has
// given the plotter so far.
struct FileSetShare {
  std::string name;
  double read = 0;  // 0 to 1
  std::uint64_t written = 0;
};

// The online plotter's progress display, shared by every copy of the run's PlotOutput.
struct PlotProgress {
  int terminal_fd = 2;            // standard error, a terminal
  int bits_per_second = 0;        // the port's speed
  double characters_per_second = 0;
  std::int64_t next_show_ms = 0;  // the line is redrawn at most this often
  std::optional<FileSetInput> input;
};

// "plotter: 123456 bytes sent, 4096 queued, 0:00:04 left at 9600 baud", and with a file set's share
// "; POINTS.PTS 57 % read, about 1:02:03 left for it" (its bytes so far scaled to the whole file).
std::string progress_text(const textio::DeviceCounts& counts, int bits_per_second, double characters_per_second,
                          const std::optional<FileSetShare>& share = std::nullopt);
// "plot file PLOT.PLT: 15488 bytes, 1489 instructions, 18.54 by 27.24 in (470.9 by 691.9 mm)".
std::string plot_file_summary(std::string_view name, std::uint64_t bytes, std::uint64_t instructions,
                              double width_in, double height_in);

// A progress display for the plotter on the port options ("9600,N,8,1,..."), or nothing when
// standard error is not a terminal.
std::shared_ptr<PlotProgress> start_progress(std::string_view port_options);
// Redraws the bottom line from the counts of the device on `channel`, when it is due (or now).
void show_progress(PlotProgress& progress, int channel, bool now = false);
// Clears the bottom line again, and forgets the file set's input.
void end_progress(PlotProgress& progress);
// From now on the display also tells how far the file set reading `name` on `channel` has come.
void follow_file_set(PlotProgress& progress, std::string_view name, int channel, int output_channel);

// True when a finished plot file gets its summary: standard error is a terminal.
bool wants_plot_file_summary();
// The summary of the finished plot file `name` on standard error: its size as the file system
// has it, the `instructions` counted as they were written, the input window of the geometry for
// the plot's size. Says nothing when the file cannot be looked at.
void show_plot_file_summary(std::string_view name, std::uint64_t instructions, const PlotGeometry& geometry);

}  // namespace mapsheet::plotmap
