// The typed-line splitter on any line and any list of kinds: a status, never a failure; a line
// that fits gives one value of each asked kind.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "textio/line_split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using mapsheet::textio::LineSplit;
  using mapsheet::textio::ValueKind;
  if (size == 0) return 0;
  // The first byte picks up to four kinds, two bits each; the rest is the line.
  constexpr ValueKind kinds_by_code[] = {ValueKind::integer, ValueKind::single, ValueKind::double_, ValueKind::text};
  std::vector<ValueKind> kinds;
  const int count = 1 + (data[0] >> 6);
  for (int i = 0; i < count; ++i) kinds.push_back(kinds_by_code[(data[0] >> (2 * i)) & 3]);
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
  const LineSplit split = mapsheet::textio::split_typed_line(line, kinds);
  if (split.status == LineSplit::Status::fits) {
    if (split.values.size() != kinds.size()) std::abort();
    for (std::size_t i = 0; i < kinds.size(); ++i)
      if (split.values[i].index() != static_cast<std::size_t>(kinds[i])) std::abort();
  } else if (!split.values.empty()) {
    std::abort();
  }
  return 0;
}
