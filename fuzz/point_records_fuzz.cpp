// A plotmap batch run posting a fuzzed point-record file (symbols, WF labels, outline look-ups in
// the fixture's area-record file) in two file sets.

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
  static const std::string answers = mapsheet::testing::crlf(posting_answers);
  static const std::string areas = mapsheet::testing::crlf(posting_areas);
  run_plotmap_batch({{"ANSWERS.TXT", answers},
                     {"POINTS.PTS", std::string_view(reinterpret_cast<const char*>(data), size)},
                     {"AREAS.SAF", areas}});
  return 0;
}
