#include "plotmap/post_file_set.h"

#include "plotmap/point_posting.h"

namespace mapsheet::plotmap {

void post_file_set(const PostingSettings& settings, const PlotGeometry& geometry, const PlotOutput& output) {
  post_point_records(settings, geometry, output);
}

}  // namespace mapsheet::plotmap
