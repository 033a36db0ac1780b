#include "plotmap/wf_label.h"

namespace mapsheet::plotmap {

std::string wf_label_text(std::string_view identifier) {
  const auto first_kept = identifier.find_first_not_of('0');
  std::string text = "LB";
  if (first_kept != std::string_view::npos) text += identifier.substr(first_kept);
  text += label_terminator;
  return text;
}

void write_wf_label(const PlotOutput& output, std::string_view identifier, PlotPoint at) {
  const std::string label = wf_label_text(identifier);
  write_plot_line(output, {"PU ; PA ", at.x, " ,", at.y, " ;"});
  write_plot_line(output, {label});
  write_plot_line(output, {"PU ;"});
}

}  // namespace mapsheet::plotmap
