#pragma once
// Reading the record files: digitize's point file (record lines), plotmap's point-record file and
// the outline file both programs share, one entry at a time over a byte source, with the text
// rules of record_text.h. Lines off their layout are passed over, each with a problem naming its
// file and line, so a damaged file gives every record it still holds. Written once here, so every
// reader of these files (the programs, the GIS driver) agrees on every line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/byte_source.h"
#include "records/record_line.h"
#include "records/record_text.h"

namespace mapsheet::records {

// What is wrong with one line of a file (line 0: with the whole file).
struct FileProblem {
  std::string file;
  long line = 0;
  std::string what;
};

// "NAME.PNT, line 3: ..." (or "NAME.PNT: ..." for the whole file).
std::string problem_text(const FileProblem& problem);
// The file name alone (no folders), as messages name a file.
std::string file_name_of(std::string_view path);

// Where a reader stands in its file, to come back to.
struct TextPlace {
  std::uint64_t offset = 0;
  long line_ends = 0;
};

enum class PointLayout {
  record_line,   // digitize's point file: 32-column record lines
  point_record,  // plotmap's point-record file: its own columns and a feature code
};

struct PointEntry {
  std::string identifier;
  std::string code;  // plotmap's feature code; empty in digitize's point file
  OutlinePosition position;
  long line = 0;
};

// The point entries of a point file in file order; blank lines are passed over, as plotmap does.
class PointFileReader {
 public:
  // `file_name` names the file in problems; the bytes must outlive the reader. Raises 72.
  PointFileReader(ByteSource& bytes, std::string file_name, PointLayout layout);
  PointFileReader(ByteSource& bytes, bool line_feed_ends, std::string file_name, PointLayout layout);
  // The next entry; a line off the layout goes to `problems` and is passed over. None at the end
  // of the text. Raises 72 when the file cannot be read.
  std::optional<PointEntry> next(std::vector<FileProblem>& problems);
  // The next entry of plotmap's layout with feature code `code`, records of other codes passed
  // over unread (an area record's outline, traced).
  std::optional<PointEntry> next_with_code(std::string_view code, std::vector<FileProblem>& problems);
  // Where the next entry's reading begins, and going back there.
  TextPlace place() const { return {text_.position(), text_.line_ends()}; }
  void go_to(TextPlace place) { text_.seek(place.offset, place.line_ends); }

 private:
  std::optional<PointEntry> entry_of_field(std::vector<FileProblem>& problems);
  RecordText text_;
  std::string file_;
  PointLayout layout_;
  std::string field_;
};

// One outline of the outline file: the identifier line (its first five characters), then the
// outline lines up to "EOD".
struct OutlineEntry {
  std::string identifier;
  std::vector<OutlinePosition> vertices;
  long line = 0;         // of the identifier line
  bool damaged = false;  // a line of it is off the layout, or it has no "EOD" (told in problems)
};

// The outlines of an outline file, in file order, read as plotmap's search reads them: the field
// read where an outline begins is its identifier line whatever it holds (an "EOD" or an outline
// line there is told as a problem, and what follows up to the next "EOD" is that outline's), and
// fields up to one that begins with "EOD" are its outline lines.
class OutlineFileReader {
 public:
  OutlineFileReader(ByteSource& bytes, std::string file_name);
  OutlineFileReader(ByteSource& bytes, bool line_feed_ends, std::string file_name);
  // The next outline, damaged or not (a damaged one's first damage goes to `problems`). None at
  // the end of the text. Raises 72.
  std::optional<OutlineEntry> next(std::vector<FileProblem>& problems);
  // The next outline's identifier, where it begins and where its outline lines begin (after the
  // identifier line), its lines passed over unread (an index, a pairing). None at the end of the
  // text. Raises 72.
  struct Heading {
    std::string identifier;
    TextPlace place, lines;
    bool closed = false;  // its "EOD" came before the end of the text
  };
  std::optional<Heading> next_heading();
  // An outline's lines one at a time from where the reader stands, as plotmap traces an outline:
  // each field up to one that begins with "EOD" is a vertex, read by its columns whatever it holds
  // (no line is passed over). Raises 72.
  enum class OutlineLine { vertex, end_of_outline, end_of_text };
  OutlineLine next_outline_line(OutlinePosition& vertex);
  // The outline whose lines begin at `lines` (a Heading's), as next() would give it.
  OutlineEntry outline_at(TextPlace lines, std::string identifier, std::vector<FileProblem>& problems);
  TextPlace place() const { return {text_.position(), text_.line_ends()}; }
  void go_to(TextPlace place) { text_.seek(place.offset, place.line_ends); }

 private:
  void read_lines(OutlineEntry& outline, std::vector<FileProblem>& problems);
  RecordText text_;
  std::string file_;
  std::string field_;
};

// The outlines of digitize's outline file paired with the records of its point file, both in
// capture order: a point record takes the next outline when that outline's identifier line names
// it (the feature is a line or an area); otherwise the outline waits for a later record. Point
// records and identifier lines name the same feature when their first five characters, trailing
// blanks dropped, are the same.
class OutlinePairing {
 public:
  // Over `outlines`, standing at the first outline to pair; it must outlive the pairing.
  explicit OutlinePairing(OutlineFileReader& outlines) : outlines_(outlines) {}
  // True when the point record of `identifier`, the next in capture order, takes the next outline
  // (which is then passed). Raises 72.
  bool takes_outline(std::string_view identifier);
  // Once the point records have ended: the outlines none of them took, the one left waiting first,
  // each once; none when no more are left. Raises 72.
  std::optional<OutlineFileReader::Heading> next_unpaired();
  // Where the pairing stands, to come back to (with the outline reader); going back looks for
  // outlines again even where the file had ended, since a file being written may have grown.
  struct Place {
    TextPlace outlines;
    std::optional<OutlineFileReader::Heading> waiting;
  };
  Place place() const { return {outlines_.place(), waiting_}; }
  void go_to(const Place& place);

 private:
  OutlineFileReader& outlines_;
  std::optional<OutlineFileReader::Heading> waiting_;  // read, and taken by no record yet
  bool ended_ = false;                                 // the outline file has no more
};

// Where the lines of the first outline of each identifier begin, as plotmap's search finds it (a
// repeated identifier finds its first outline): 24 bytes an outline.
struct OutlineIndex {
  struct Entry {
    std::uint64_t identifier_key;
    TextPlace lines;
  };
  std::vector<Entry> first_outline;  // in order of key
};
// Reads the outline file from where the reader stands to its end. Raises 72.
OutlineIndex index_outlines(OutlineFileReader& reader);
// Where the lines of the first outline of `identifier` begin; none when the file has no outline of it.
std::optional<TextPlace> find_outline(const OutlineIndex& index, std::string_view identifier);
// The identifier a field begins with (identifier_of) packed into one number: its characters, then
// its length.
std::uint64_t identifier_key(std::string_view field);
// The identifier a key stands for.
std::string identifier_of_key(std::uint64_t key);

}  // namespace mapsheet::records
