#include "plotmap/post_file_set.h"

#include "textio/channels.h"
#include "textio/failure.h"

namespace mapsheet::plotmap {

// Records are read to the end of the file but not drawn yet: symbols, labels and outlines come in
// with the record layout.
void post_file_set(const PostingSettings&, const PlotGeometry&, const PlotOutput&) {
  for (;;) {
    textio::arm_trap(point_record_trap);
    textio::read_fields(point_record_channel, {textio::ValueKind::text});
  }
}

}  // namespace mapsheet::plotmap
