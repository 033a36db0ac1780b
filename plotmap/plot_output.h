#pragma once
// The plot output on numbered channel 3: the online HP-GL plotter on COM1 (CR line ends) or a plot
// file (CR LF line ends and an end mark), with the set-up sequence of its kind, the preamble, the
// rotation, the input window, and the finish (the tick marks, tick_marks.h, and the symbols,
// symbols.h, are drawn through it). Every write is one whole line.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "plotmap/plot_geometry.h"
#include "plotmap/plot_progress.h"
#include "render/hpgl_lexer.h"
#include "textio/channels.h"

namespace mapsheet::plotmap {

inline constexpr int plot_output_channel = 3;
inline constexpr std::string_view plotter_port_name = "COM1:9600,N,8,1,RS,CS65535,DS,CD";
inline constexpr char escape = '\x1b';
inline constexpr char label_terminator = '\b';  // BS ends every label once the preamble defines it

// The instructions written to a plot file so far, counted line by line as they are written (for
// its summary line), and the lexer's state between lines (the label terminator DT sets).
struct PlotTally {
  render::Lexer lexer;
  render::Instruction instruction;
  std::string line;
  std::uint64_t instructions = 0;
};

// The run-wide plot output record: which kind is open on which channel.
struct PlotOutput {
  OutputKind kind = OutputKind::plot_file;
  int channel = plot_output_channel;
  std::string file_name;                   // a plot file's name as answered
  std::shared_ptr<PlotProgress> progress;  // the online plotter's display on a terminal, or none
  std::shared_ptr<PlotTally> tally;        // a plot file's count, when its summary is to be shown
};

// Opens the online plotter and writes its set-up: buffer allocation with the buffer-size request
// (ESC . T ... ESC . L), waits for the plotter's reply (one number field, not used), then the
// configuration ESC . @. Raises 24 (no CTS), 64, 68, 55, and 57/69 at the read.
PlotOutput open_online_plotter();

// Creates the plot file (replacing one of that name) and writes the set-up for a later plotter:
// ESC . I, ESC . N, ESC . M. Raises 52, 67, 70, 71, 72 as opening a file for writing does.
PlotOutput open_plot_file(std::string_view name);

// The items in order, then the output's line end (counted in the tally when there is one). Raises
// 24 or 61 as the channel does.
void write_plot_line(const PlotOutput& output, std::initializer_list<textio::Item> items);

// "IN;SP1;" and the label terminator line "DT" BS ";".
void write_preamble(const PlotOutput& output);
// "RO 90;": the coordinate system turned by 90 degrees. Positions written later do not change.
void write_rotation(const PlotOutput& output);
// "IP;IW " x1 "," y1 x2 ", " y2 " ;" with the window of the geometry, then "LT ;".
void write_window(const PlotOutput& output, const PlotGeometry& geometry);
// "SI" width "," height ";": the size of every label (single items).
void write_label_size(const PlotOutput& output, float width, float height);
// "PU;LT;SP" pen " ;": pen up, solid lines, the file set's pen.
void write_pen_line(const PlotOutput& output, std::int16_t pen);
// "SP0 ;" (pen put away), then closes the output (a plot file gets its end mark, the online plotter
// its last bytes before the progress display goes).
void finish_plot(const PlotOutput& output);

}  // namespace mapsheet::plotmap
