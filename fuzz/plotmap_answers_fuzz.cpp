// A whole plotmap batch run on a fuzzed answers file, beside the record files of the posting
// fixtures: every question, the plot geometry and output, the traps and the file sets.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support.h"
#include "testing/text_bytes.h"
#include "fuzz/posting_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mapsheet::fuzz;
  // The fixture files as text files, made once.
  static const std::string points = mapsheet::testing::crlf(posting_points);
  static const std::string areas = mapsheet::testing::crlf(posting_areas);
  run_plotmap_batch({{"ANSWERS.TXT", std::string_view(reinterpret_cast<const char*>(data), size)},
                     {"POINTS.PTS", points},
                     {"AREAS.SAF", areas}});
  return 0;
}
