#include "plotmap/identifier_label.h"

namespace mapsheet::plotmap {
namespace {

constexpr unsigned char first_printable_code = 32;
constexpr unsigned char delete_code = 127;

// A label runs until the label terminator; a control character inside it would end it early or
// start a device instruction (BS, ESC), and the plotter would run the rest of the identifier as
// instructions: "LB1", BS, "PG;" pages out the sheet.
char label_character(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code < first_printable_code || code == delete_code ? label_stand_in : c;
}

}  // namespace

std::string identifier_label_text(std::string_view identifier) {
  const auto first_kept = identifier.find_first_not_of('0');
  std::string text = "LB";
  if (first_kept != std::string_view::npos)
    for (char c : identifier.substr(first_kept)) text += label_character(c);
  text += label_terminator;
  return text;
}

void write_identifier_label(const PlotOutput& output, std::string_view identifier, PlotPoint at) {
  const std::string label = identifier_label_text(identifier);
  write_plot_line(output, {"PU ; PA ", at.x, " ,", at.y, " ;"});
  write_plot_line(output, {label});
  write_plot_line(output, {"PU ;"});
}

}  // namespace mapsheet::plotmap
