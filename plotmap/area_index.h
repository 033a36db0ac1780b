#pragma once
// An index of where each identifier's first outline begins in the area-record file, so that an area
// is found without reading the file from its start for every record.
//
// The index is the outline file's reader's (records/record_readers.h), over the channel's file: it
// stands on the text fields that reading the file from its start yields (leading blanks dropped, a
// comma splitting a line into two fields, a quoted field running on over line ends), and on the
// search rule: the field read first is tested only as an identifier; when it is not the one sought,
// fields are passed over up to one that begins with "EOD", and the next field is tested again. So
// an "EOD" where an identifier is expected hides the outline after it, and a repeated identifier
// finds its first outline.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_readers.h"

namespace mapsheet::plotmap {

// An identifier (the first five characters of the field read as one) packed into one number (its
// characters, then its length), and the channel position of the field after its identifier line.
struct IndexedOutline {
  std::uint64_t identifier_key;
  std::uint64_t position;
};

// The first outline of each identifier the search can reach, in order of identifier key: 16 bytes
// an area, so that the index of a large file set stays small and is searched within few cache lines.
struct AreaIndex {
  std::vector<IndexedOutline> first_outline;
};

// Reads the file of disk channel `channel` from where the channel stands to the end of its text
// (the channel itself is not moved) and indexes it. A failure to read (72) passes to the caller.
AreaIndex build_area_index(int channel);
// The same through `reader`, over the file's bytes, from offset `from`; the reader is left at the
// end of the text.
AreaIndex build_area_index(records::OutlineFileReader& reader, std::uint64_t from);
// Where the outline of `identifier` begins (for seek_channel); no value when the search would reach
// the end of the file.
std::optional<std::uint64_t> find_outline(const AreaIndex& index, std::string_view identifier);
// The key of the identifier a field begins with (records::identifier_of), and the identifier a key
// stands for.
using records::identifier_key;
using records::identifier_of_key;

}  // namespace mapsheet::plotmap
