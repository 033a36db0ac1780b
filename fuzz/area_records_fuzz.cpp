// A plotmap batch run drawing outlines from a fuzzed area-record file: the area index, the
// outline search, vertex lines and labels, for the area records of the fixture's point file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support.h"
#include "testing/text_bytes.h"
#include "fuzz/posting_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mapsheet::fuzz;
  run_plotmap_batch({{"ANSWERS.TXT", mapsheet::testing::crlf(posting_answers)},
                     {"POINTS.PTS", mapsheet::testing::crlf(posting_points)},
                     {"AREAS.SAF", std::string(reinterpret_cast<const char*>(data), size)}});
  return 0;
}
