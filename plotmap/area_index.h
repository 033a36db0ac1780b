#pragma once
// The area-record file read from any place, and an index of where each identifier's first outline
// begins, so that an area is found without reading the file from its start for every record.
//
// The index stands on the same text fields that reading the file from its start yields (leading
// blanks dropped, a comma splitting a line into two fields, a quoted field running on over line
// ends), and on the same search rule: the field read first is tested only as an identifier; when
// it is not the one sought, fields are passed over up to one that begins with "EOD", and the next
// field is tested again. So an "EOD" where an identifier is expected hides the outline after it,
// and a repeated identifier finds its first outline.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "textio/field_reader.h"
#include "textio/text_file.h"

namespace mapsheet::plotmap {

inline constexpr std::size_t identifier_length = 5;    // characters compared with a record's identifier

// The text of an area-record file from a chosen byte offset, as a disk channel gives it: the text
// ends at the first end mark (26) or the physical end, NUL bytes are skipped.
struct AreaFileReader final : textio::CharSource {
  textio::FileDescriptor fd;
  std::vector<char> buffer;
  off_t buffer_start = 0;        // file offset of buffer[0]
  std::size_t next_index = 0;    // next unread byte in buffer
  std::size_t filled = 0;
  bool ended = false;            // the end mark or the physical end was reached
  std::optional<char> held;      // a character given back
  off_t held_offset = 0;         // where the held character stands in the file
  off_t last_offset = 0;         // where the character last returned stands

  std::optional<char> next() override;
  void put_back(char c) override;
  bool is_serial() const override { return false; }
};

// Opens the file for reading from its start. Raises 53 when it is missing, 67, 71 or 72 as opening
// a channel for reading does.
AreaFileReader open_area_file(const std::string& host_path);
// The offset at which the next field's reading begins (a character given back counts as unread).
off_t reading_position(const AreaFileReader& reader);
// Continues reading at `offset`, as if a fresh reader had just reached it. Raises 72 when the file
// cannot be read there.
void seek_area_file(AreaFileReader& reader, off_t offset);
// Skips blanks; false when nothing but blanks is left (the next field read would raise 62).
// Raises 72 when the read fails.
bool field_follows(AreaFileReader& reader);

// Identifier (the first five characters of the field read as one) to the offset of the field after
// that identifier line, for the first outline of each identifier the search can reach.
struct AreaIndex {
  std::unordered_map<std::string, off_t> first_outline;
};

// Reads the whole file once, from its start, and indexes it. Raises 72 when a read fails.
AreaIndex build_area_index(AreaFileReader& reader);
// Where the outline of `identifier` begins; no value when the search would reach the end of the file.
std::optional<off_t> find_outline(const AreaIndex& index, std::string_view identifier);

// The part of a field compared with an identifier: its first five characters, fewer if shorter.
std::string_view identifier_of(std::string_view field);

}  // namespace mapsheet::plotmap
