#include "plotmap/point_posting.h"

#include "plotmap/symbols.h"
#include "plotmap/identifier_label.h"
#include "records/point_record.h"
#include "textio/channels.h"
#include "textio/failure.h"
#include "textio/number_text.h"

namespace mapsheet::plotmap {

void post_point_records(const PostingSettings& settings, const PlotGeometry& geometry, const PlotOutput& output,
                        OutlineLocator locate_outline) {
  AreaPostingState areas;
  areas.locate = locate_outline;
  std::string line;  // one for the whole file, so that reading a record allocates nothing
  for (;;) {
    textio::arm_trap(point_record_trap);
    textio::read_text_field(point_record_channel, line);
    // The online plotter's display follows the records read, redrawn when it is due.
    if (output.progress) show_progress(*output.progress, output.channel);
    if (line.empty()) continue;
    const records::PointRecord record = records::parse_point_record(line);
    // The position comes first for every record, an area's too: one that does not fit the plot
    // fails here whatever is drawn.
    const PlotPoint position = plot_position(geometry, record.latitude, record.longitude);
    if (record.feature_code == records::area_feature_code && settings.outlines_wanted) {
      post_area(areas, settings, geometry, output, record.identifier);
      continue;
    }
    draw_symbol(output, settings.symbol_code, settings.symbol_size, position);
    if (!settings.identifier_labels_wanted) continue;
    const auto label_x = textio::to_integer(static_cast<double>(position.x) + settings.symbol_size);
    write_identifier_label(output, record.identifier, {label_x, position.y});
  }
}

}  // namespace mapsheet::plotmap
