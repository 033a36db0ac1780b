#pragma once
// The identifier label (the "WF number" of the dialogue): a feature's identifier written beside
// its symbol or its outline.

#include <string>
#include <string_view>

#include "plotmap/plot_geometry.h"
#include "plotmap/plot_output.h"

namespace mapsheet::plotmap {

// What a control character of an identifier (codes 0 to 31 and 127) becomes in label text.
inline constexpr char label_stand_in = '*';

// "LB", the identifier from its first character that is not "0" (a later "0" is kept, all zeros
// give nothing; control characters replaced by label_stand_in, so the label cannot end early),
// and the label terminator BS. Never fails.
std::string identifier_label_text(std::string_view identifier);

// The three label lines at `at`: "PU ; PA " x " ," y " ;", the label text, "PU ;". Raises as the
// plot output does.
void write_identifier_label(const PlotOutput& output, std::string_view identifier, PlotPoint at);

}  // namespace mapsheet::plotmap
