#include "plotmap/plot_output.h"


namespace mapsheet::plotmap {
namespace {

using textio::Item;

// Buffer allocation and the request for the buffer size, on one line so the plotter answers it.
constexpr std::string_view online_buffer_setup = "\x1b.T6022;1778;0;0;5000:\x1b.L";
constexpr std::string_view online_configuration = "\x1b.@6000:";
// Handshake for a plotter fed from the file later: block size 120 with DC1 acknowledgement, Xoff
// DC3, turnaround delay 50 ms.
constexpr std::string_view file_handshake = "\x1b.I120;;17:";
constexpr std::string_view file_xoff = "\x1b.N;19:";
constexpr std::string_view file_turnaround = "\x1b.M50:";
constexpr std::string_view label_terminator_line = "DT\b;";

}  // namespace

PlotOutput open_online_plotter() {
  PlotOutput output;
  output.kind = OutputKind::online_plotter;
  textio::open_channel(output.channel, plotter_port_name, textio::OpenMode::device);
  output.progress = start_progress(plotter_port_name.substr(plotter_port_name.find(':') + 1));
  write_plot_line(output, {online_buffer_setup});
  // The reply only paces the set-up: the plotter has taken the allocation when it answers. Read as
  // a double so that no reply, however large, overflows.
  textio::read_fields(output.channel, {textio::ValueKind::double_});
  write_plot_line(output, {online_configuration});
  return output;
}

PlotOutput open_plot_file(std::string_view name) {
  PlotOutput output;
  output.file_name = name;
  textio::open_channel(output.channel, name, textio::OpenMode::write);
  if (wants_plot_file_summary()) output.tally = std::make_shared<PlotTally>(PlotTally{render::make_lexer(""), {}, {}, 0});
  write_plot_line(output, {file_handshake});
  write_plot_line(output, {file_xoff});
  write_plot_line(output, {file_turnaround});
  return output;
}

void write_plot_line(const PlotOutput& output, std::initializer_list<Item> items) {
  textio::put_line(textio::channel(output.channel), items);
  if (!output.tally) return;
  // The line's instructions as a reader of the whole file finds them: the lexer carries the label
  // terminator from line to line, and a line end parts parameters as a blank does.
  PlotTally& tally = *output.tally;
  textio::format_line(items, tally.line);
  tally.line += "\r\n";
  tally.lexer.stream = tally.line;
  tally.lexer.at = 0;
  while (render::next_instruction(tally.lexer, tally.instruction))
    if (!tally.instruction.mnemonic.empty()) ++tally.instructions;
}

void write_preamble(const PlotOutput& output) {
  write_plot_line(output, {"IN;SP1;"});
  write_plot_line(output, {label_terminator_line});
}

void write_rotation(const PlotOutput& output) { write_plot_line(output, {"RO 90;"}); }

void write_window(const PlotOutput& output, const PlotGeometry& geometry) {
  // y1 and x2 stand side by side, parted only by the blanks of their number texts.
  write_plot_line(output, {"IP;IW ", geometry.window_low.x, ",", geometry.window_low.y, geometry.window_high.x, ", ",
                           geometry.window_high.y, " ;"});
  write_plot_line(output, {"LT ;"});
}

void write_label_size(const PlotOutput& output, float width, float height) {
  write_plot_line(output, {"SI", width, ",", height, ";"});
}

void write_pen_line(const PlotOutput& output, std::int16_t pen) { write_plot_line(output, {"PU;LT;SP", pen, " ;"}); }

void finish_plot(const PlotOutput& output) {
  write_plot_line(output, {"SP0 ;"});
  if (output.progress) show_progress(*output.progress, output.channel, true);
  textio::close_channel(output.channel);
  if (output.progress) end_progress(*output.progress);
}

}  // namespace mapsheet::plotmap
