#pragma once
// An index of where each identifier's first outline begins in the area-record file, so that an area
// is found without reading the file from its start for every record.
//
// The index stands on the text fields that reading the file from its start yields (leading blanks
// dropped, a comma splitting a line into two fields, a quoted field running on over line ends), and
// on the same search rule: the field read first is tested only as an identifier; when it is not the
// one sought, fields are passed over up to one that begins with "EOD", and the next field is tested
// again. So an "EOD" where an identifier is expected hides the outline after it, and a repeated
// identifier finds its first outline.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mapsheet::plotmap {

// Identifier (the first five characters of the field read as one) to the channel position of the
// field after that identifier line, for the first outline of each identifier the search can reach.
struct AreaIndex {
  std::unordered_map<std::string, std::uint64_t> first_outline;
};

// Reads disk channel `channel` from where it stands to the end of its text and indexes it. The end
// of the text ends the index (the 62 it raises is resumed here when a trap took it); any other
// failure (72) passes to the caller.
AreaIndex build_area_index(int channel);
// Where the outline of `identifier` begins (for seek_channel); no value when the search would reach
// the end of the file.
std::optional<std::uint64_t> find_outline(const AreaIndex& index, std::string_view identifier);

}  // namespace mapsheet::plotmap
