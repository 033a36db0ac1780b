// A plotmap batch run drawing outlines from a fuzzed area-record file: the area index, the
// outline search, vertex lines and labels, for the area records of the fixture's point file.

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
  static const std::string answers = mapsheet::testing::crlf(outline_answers);
  static const std::string points = mapsheet::testing::crlf(posting_points);
  run_plotmap_batch({{"ANSWERS.TXT", answers},
                     {"POINTS.PTS", points},
                     {"AREAS.SAF", std::string_view(reinterpret_cast<const char*>(data), size)}});
  return 0;
}
