#pragma once
// What a run cut off while writing (killed, out of power, out of space) can leave at the end of the
// record files, found as the readers of record_readers.h read them: a last line without its line
// end, outline lines after the last whole outline, and the whole outline of a feature whose point
// record never came (digitize writes a feature's outline first). A writer that appends removes it
// first, so that a feature is in the files whole or not at all.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/byte_source.h"

namespace mapsheet::records {

struct TornTail {
  std::uint64_t whole_to = 0;        // file offset where the part that stays ends
  std::vector<std::string> removed;  // the lines after it as they stand (the last one maybe cut)
  bool cut_line = false;             // the last line has no line end
  bool unfinished_outline = false;   // the lines hold an outline (outline files only)
  std::string identifier_line;       // then its identifier line, leading blanks dropped
};

// The torn tail of a point file: its last line when that has no line end. None when the file ends
// whole. Raises 72.
std::optional<TornTail> torn_point_tail(ByteSource& points);
// The torn tail of an outline file: what follows its last outline closed by a whole "EOD" line,
// when that holds more than blank lines or its last line is cut. None when the file ends whole.
// Raises 72.
std::optional<TornTail> torn_outline_tail(ByteSource& outlines);
// The outline of a feature cut off before its point record: when the outlines paired with the point
// records (OutlinePairing) leave exactly the last one unpaired, and that one is closed by "EOD".
// Anything else unpaired was not left by a cut-off run and stays. None when there is no such
// outline. Raises 72.
std::optional<TornTail> unfinished_feature(ByteSource& points, ByteSource& outlines);

}  // namespace mapsheet::records
