#include "plotmap/area_posting.h"

#include <cstdlib>
#include <string>

#include "plotmap/identifier_label.h"
#include "textio/channels.h"
#include "textio/failure.h"
#include "textio/number_text.h"

namespace mapsheet::plotmap {
namespace {

using textio::failure_codes::input_past_end;

constexpr std::int16_t line_type_wrap = 6;  // codes beyond +-6 are the same patterns, 6 further on

// Steps from the search to the label; the end of the file anywhere here ends the area early.
void trace_outline(AreaPostingState& state, const PostingSettings& settings, const PlotGeometry& geometry,
                   const PlotOutput& output, std::string_view identifier) {
  if (!state.locate(state, identifier)) return;
  write_plot_line(output, {"VS3;CV1,500;"});
  // Until a vertex replaces it; an outline without vertices is labelled at (-1 + 32, 0).
  PlotPoint anchor{-1, 0};
  bool first_vertex = true;
  textio::arm_trap(area_record_trap);  // a failing read of the file fails under it
  records::OutlineFileReader& outlines = state.outline_reader();
  outlines.go_to({textio::channel_position(area_record_channel), 0});
  records::OutlinePosition position;
  for (;;) {
    const records::OutlineFileReader::OutlineLine line = outlines.next_outline_line(position);
    if (line == records::OutlineFileReader::OutlineLine::end_of_text) return;  // the area ends early
    if (line == records::OutlineFileReader::OutlineLine::end_of_outline) break;
    const PlotPoint vertex = plot_position(geometry, position.latitude, position.longitude);
    // Strictly larger: the first of the rightmost vertices keeps the label.
    if (first_vertex || vertex.x > anchor.x) anchor = vertex;
    if (first_vertex) {
      write_plot_line(output, {"PU;PA ", vertex.x, ", ", vertex.y, " ;"});
    } else {
      write_plot_line(output, {"PD ; PA ", vertex.x, ",", vertex.y, " ;"});
    }
    first_vertex = false;
  }
  write_plot_line(output, {"VS15;CV 0;"});
  if (settings.identifier_labels_wanted) {
    const auto label_x = textio::to_integer(static_cast<double>(anchor.x) + area_label_offset);
    write_identifier_label(output, identifier, {label_x, anchor.y});
  }
}

}  // namespace

records::OutlineFileReader& AreaPostingState::outline_reader() {
  if (!outlines) outlines.emplace(area_file_bytes, "");
  return *outlines;
}

bool seek_outline(AreaPostingState& state, std::string_view identifier) {
  textio::arm_trap(area_record_trap);
  // Through the reader that traces the outlines: one buffer, and the file's line ends learnt once.
  if (!state.index) state.index = build_area_index(state.outline_reader(), textio::channel_position(area_record_channel));
  const auto position = find_outline(*state.index, identifier);
  if (!position) return false;
  textio::seek_channel(area_record_channel, *position);
  return true;
}

LineType line_type_of(std::int16_t code) {
  if (std::abs(code) > highest_line_type_code) textio::raise_failure(textio::failure_codes::illegal_function_call);
  std::int16_t type = code;
  if (code > line_type_wrap) type = static_cast<std::int16_t>(code - line_type_wrap);
  if (code < -line_type_wrap) type = static_cast<std::int16_t>(code + line_type_wrap);
  return {type, line_pattern_lengths[static_cast<std::size_t>(std::abs(code))]};
}

void post_area(AreaPostingState& state, const PostingSettings& settings, const PlotGeometry& geometry,
               const PlotOutput& output, std::string_view identifier) {
  const LineType line_type = line_type_of(settings.line_type_code);
  if (line_type.type != 0) write_plot_line(output, {"PU;LT", line_type.type, ",", line_type.pattern_length, ";"});
  // Opened at the file set's first area and kept open for the rest of it (the end of the file set
  // closes it): a file gone since the file checks fails at that record, under the point-record
  // trap, whichever way outlines are found.
  if (!state.area_file_open) {
    textio::open_channel(area_record_channel, settings.area_file, textio::OpenMode::read);
    state.area_file_open = true;
  }
  try {
    trace_outline(state, settings, geometry, output, identifier);
  } catch (const textio::TrappedFailure& failure) {
    if (failure.trap != area_record_trap || failure.code != input_past_end) throw;
    textio::resume_at();
  }
  textio::disarm_trap();
  write_plot_line(output, {"PU;LT;"});
}

}  // namespace mapsheet::plotmap
