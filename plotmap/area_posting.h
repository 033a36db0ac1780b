#pragma once
// Area posting: an area feature's outline traced vertex by vertex from the area-record file, in
// the file set's line type, slowly and with the curved line generator, labelled at its rightmost
// vertex.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "plotmap/area_index.h"
#include "records/channel_bytes.h"
#include "records/record_readers.h"
#include "plotmap/plot_geometry.h"
#include "plotmap/plot_output.h"
#include "plotmap/posting_settings.h"

namespace mapsheet::plotmap {

inline constexpr std::int16_t highest_line_type_code = 12;  // the pattern table's size
// Pattern lengths sent with "LT", by the code's magnitude (entry 0 is never sent). Entries 1 and 7
// are the single-precision 0.2 and 0.4 carried as doubles, so that the plotter receives the digits
// it always has (.2000000029802322 and .4000000059604645).
inline constexpr std::array<double, highest_line_type_code + 1> line_pattern_lengths{
    0, static_cast<double>(0.2f), 1, 1, 2, 2, 2, static_cast<double>(0.4f), 2, 2, 3, 3, 3};
// The label of an area starts this far right of its rightmost vertex (plotter units).
inline constexpr std::int16_t area_label_offset = 32;

// The line type of a code c from -12 to 12: t (c - 6 above 6, c + 6 below -6, else c) and the
// pattern length at |c|.
struct LineType {
  std::int16_t type;
  double pattern_length;
};

// The line type of code c. A code outside -12 to 12 has no pattern length: raises 5 "Illegal
// function call".
LineType line_type_of(std::int16_t code);

struct AreaPostingState;

// Puts the area-record channel (open for the file set, wherever the area before left it) at the
// first line of the outline of `identifier`, with area_record_trap armed (the end of the file is 62
// under it); false when the file holds no such outline. The program finds outlines through the index (seek_outline); a test can hold the index
// to another way of finding them.
using OutlineLocator = bool (*)(AreaPostingState& state, std::string_view identifier);

// The locator of the program: through the index of the area-record file, read through the channel
// once per file set, at its first area.
bool seek_outline(AreaPostingState& state, std::string_view identifier);

// What area posting keeps through one file set: how outlines are found, whether the area-record
// channel is open (from the first area on), and the index, built at the first area.
struct AreaPostingState {
  OutlineLocator locate = seek_outline;
  bool area_file_open = false;
  std::optional<AreaIndex> index;
  // The outlines are traced through the outline file's reader over the channel's file, made at the
  // first outline traced (the channel open) and kept for the file set, its buffer with it.
  records::ChannelBytes area_file_bytes{area_record_channel};
  std::optional<records::OutlineFileReader> outlines;
  records::OutlineFileReader& outline_reader();
};

// Posts the area of the point-record line with `identifier`: the line-type line (none for code 0),
// then on area_record_channel the search, "VS3;CV1,500;", the vertices, "VS15;CV 0;" and the WF
// label when wanted, then "PU;LT;". Called with point_record_trap armed: a line-type code outside
// -12 to 12 (5) and a failure opening the area-record file raise under it. From the search on,
// area_record_trap is armed: the end of the file there ends the area quietly (nothing drawn while
// searching; inside an outline the "VS15;CV 0;" and the label are not written); any other failure
// under it (6 for a vertex beyond 16 bits, a plotter failure) passes to the caller. "PU;LT;" is
// written with no trap armed.
void post_area(AreaPostingState& state, const PostingSettings& settings, const PlotGeometry& geometry,
               const PlotOutput& output, std::string_view identifier);

}  // namespace mapsheet::plotmap
