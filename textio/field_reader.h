#pragma once
// Fields and whole lines read from a channel's characters: the sequential field reader (numeric
// and text fields, no redo) and the line reader. Disk files and serial devices differ in one
// point: after a CR, a disk file's line feed is consumed, a serial device's is left for the next
// read.

#include <optional>
#include <string>
#include <string_view>

#include "textio/value.h"

namespace mapsheet::textio {

// Where the readers take characters from.
struct CharSource {
  virtual ~CharSource() = default;
  // The next character; no value at the end of the file (a serial device never ends).
  virtual std::optional<char> next() = 0;
  // Gives `c` back so that the next call of next() returns it (one character of look-ahead).
  virtual void put_back(char c) = 0;
  // True for a serial device: a line feed after CR is left in the input.
  virtual bool is_serial() const = 0;
  // The characters next() would give next, as far as the source holds them ready, for a reader that
  // scans them in place; empty when it holds none (or keeps no buffer). They are raw: NULs (which
  // next() skips) and an end mark (where the text ends) may stand among them.
  virtual std::string_view buffered() const { return {}; }
  // Marks the first `count` characters of buffered() as taken, as that many next() calls would.
  // They are one whole line, its CR LF last: the field reader takes no less in place.
  virtual void take_buffered(std::size_t count) { static_cast<void>(count); }
};

inline constexpr std::size_t max_field_length = 255;   // characters kept of a field
inline constexpr std::size_t max_quoted_length = 254;  // characters kept between double quotes
inline constexpr std::size_t max_line_length = 255;    // characters of one read_line

// Reads one field of `kind`. The end of the file before the field raises 62 "Input past end"; a
// number beyond its kind raises 6 "Overflow".
Value read_field(CharSource& source, ValueKind kind);
// read_field of a text field into `field`, reusing its storage (for files read field by field in
// bulk). Raises as read_field.
void read_text_field(CharSource& source, std::string& field);
// Reads characters up to CR (not kept), at most 255; raises 62 at the end of the file.
std::string read_source_line(CharSource& source);

}  // namespace mapsheet::textio
