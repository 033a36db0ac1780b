// A whole plotmap batch run on a fuzzed answers file, beside the record files of the posting
// fixtures: every question, the plot geometry and output, the traps and the file sets.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support.h"
#include "testing/text_bytes.h"
#include "fuzz/posting_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mapsheet::fuzz;
  run_plotmap_batch({{"ANSWERS.TXT", std::string(reinterpret_cast<const char*>(data), size)},
                     {"POINTS.PTS", mapsheet::testing::crlf(posting_points)},
                     {"AREAS.SAF", mapsheet::testing::crlf(posting_areas)}});
  return 0;
}
