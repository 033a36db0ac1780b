// A plotmap batch run posting a fuzzed point-record file (symbols, WF labels, outline look-ups in
// the fixture's area-record file) in two file sets.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support.h"
#include "testing/text_bytes.h"
#include "fuzz/posting_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mapsheet::fuzz;
  run_plotmap_batch({{"ANSWERS.TXT", mapsheet::testing::crlf(posting_answers)},
                     {"POINTS.PTS", std::string(reinterpret_cast<const char*>(data), size)},
                     {"AREAS.SAF", mapsheet::testing::crlf(posting_areas)}});
  return 0;
}
