/*
 * Reads point and outline files field by field and brings the features of the two together by
 * identifier. Lines are held against a column pattern before their numbers are taken, and what is
 * off goes into the caller's list of problems while reading goes on. Outlines can be had in three
 * ways: whole and in file order, as headings paired with point records as both files advance, or
 * by a sorted index of places to jump back to. A reader keeps one place in its text, so each of
 * its calls starts where the one before it stopped.
 */
#include "records/record_readers.h"

#include <algorithm>
#include <utility>

#include "records/field_columns.h"
#include "records/outline_file.h"
#include "records/point_record.h"

namespace mapsheet::records {
namespace {

constexpr int bits_per_character = 8;
// Five characters and one byte of length take 48 bits; a longer identifier_length would push the
// first characters out of the key, so it may not exceed 7.
static_assert((identifier_length + 1) * bits_per_character <= 64, "an identifier and its length fit a key");

// Empty when the field follows the pattern, otherwise what is wrong with it.
std::string off_layout(std::string_view field, std::string_view pattern) {
  const std::size_t column = first_column_off_pattern(field, pattern);
  if (column == 0) return {};
  // This test must come before the character is looked at: for a short field the column lies just
  // past its end, so a field of 10 characters breaks the pattern at column 11.
  if (column > field.size()) return "short line (" + std::to_string(field.size()) + " characters), not a record line";
  const char expected = pattern[column - 1];
  std::string what = "column " + std::to_string(column) + " of the field holds '" + std::string(1, field[column - 1]);
  what += expected == '9' ? "', not a digit" : std::string("', not '") + expected + "'";
  return what;
}

// The outline's first damage is told; later ones in it are not.
void mark_damaged(OutlineEntry& outline, std::vector<FileProblem>& problems, FileProblem problem) {
  // The flag is tested before it is set, so one outline adds at most one problem however many of
  // its lines are off.
  if (!outline.damaged) problems.push_back(std::move(problem));
  outline.damaged = true;
}

}  // namespace

std::string problem_text(const FileProblem& problem) {
  if (problem.line == 0) return problem.file + ": " + problem.what;
  return problem.file + ", line " + std::to_string(problem.line) + ": " + problem.what;
}

std::string file_name_of(std::string_view path) {
  // Without a slash the whole path is the name; a path that ends in a slash gives an empty one.
  const auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

PointFileReader::PointFileReader(ByteSource& bytes, std::string file_name, PointLayout layout)
    : PointFileReader(bytes, RecordText::line_feed_ends(bytes), std::move(file_name), layout) {}

PointFileReader::PointFileReader(ByteSource& bytes, bool line_feed_ends, std::string file_name, PointLayout layout)
    : text_(bytes, line_feed_ends), file_(std::move(file_name)), layout_(layout) {}

// Blank lines and lines off the layout give no entry and the loop reads on, so an empty result
// means the end of the text, not a bad line.
std::optional<PointEntry> PointFileReader::next(std::vector<FileProblem>& problems) {
  while (text_.next_field(field_))
    if (std::optional<PointEntry> entry = entry_of_field(problems)) return entry;
  return std::nullopt;
}

std::optional<PointEntry> PointFileReader::next_with_code(std::string_view code, std::vector<FileProblem>& problems) {
  while (text_.next_field(field_)) {
    // The code is compared before the layout is checked, so a line with another code is passed
    // over without a problem being told. A line that ends before column 36 has an empty code.
    if (field_columns(field_, point_record_columns.feature_code) != code) continue;
    if (std::optional<PointEntry> entry = entry_of_field(problems)) return entry;
  }
  return std::nullopt;
}

// The entry of the field read last; none for a blank line (passed over, as plotmap does) or a line
// off the layout (told in `problems`).
std::optional<PointEntry> PointFileReader::entry_of_field(std::vector<FileProblem>& problems) {
  if (field_.empty()) return std::nullopt;
  // The point-record pattern stops at column 33, so the feature code in column 36 is not checked
  // here.
  const std::string_view pattern = layout_ == PointLayout::record_line ? record_line_pattern : point_record_pattern;
  if (std::string what = off_layout(field_, pattern); !what.empty()) {
    problems.push_back({file_, text_.field_line(), what + "; left out"});
    return std::nullopt;
  }
  PointEntry entry;
  entry.line = text_.field_line();
  if (layout_ == PointLayout::record_line) {
    entry.identifier = field_.substr(0, identifier_length);
    // With its five identifier columns taken off, a record line has the columns of an outline
    // field: latitude degrees move from column 6 to column 1. The pattern check above has made
    // sure that the line is long enough for this cut.
    entry.position = read_outline_position(std::string_view(field_).substr(identifier_length));
  } else {
    PointRecord record = parse_point_record(field_);
    entry.identifier = std::move(record.identifier);
    entry.code = std::move(record.feature_code);
    entry.position = {record.latitude, record.longitude};
  }
  return entry;
}

OutlineFileReader::OutlineFileReader(ByteSource& bytes, std::string file_name)
    : OutlineFileReader(bytes, RecordText::line_feed_ends(bytes), std::move(file_name)) {}

OutlineFileReader::OutlineFileReader(ByteSource& bytes, bool line_feed_ends, std::string file_name)
    : text_(bytes, line_feed_ends), file_(std::move(file_name)) {}

// A damaged outline is still returned, flagged and perhaps with some vertices, so the caller must
// look at the flag before using it.
std::optional<OutlineEntry> OutlineFileReader::next(std::vector<FileProblem>& problems) {
  if (!text_.next_field(field_)) return std::nullopt;
  OutlineEntry outline{std::string(identifier_of(field_)), {}, text_.field_line(), false};
  const auto damage = [&](long line, const std::string& what) { mark_damaged(outline, problems, {file_, line, what}); };
  if (is_end_of_data(field_)) {
    damage(outline.line, "\"EOD\" where an identifier line was expected; the outline after it is hidden, as plotmap "
                         "takes the \"EOD\" for its identifier");
  } else if (first_column_off_pattern(field_, outline_field_pattern) == 0) {
    damage(outline.line, "an outline line where an identifier line was expected; its outline is left out");
  }
  // Lines are read up to the next "EOD" even after damage at the heading. After a stray "EOD" this
  // takes in the following identifier line as an outline line, and that second damage is not told.
  read_lines(outline, problems);
  return outline;
}

OutlineEntry OutlineFileReader::outline_at(TextPlace lines, std::string identifier, std::vector<FileProblem>& problems) {
  go_to(lines);
  // The identifier line is the one before its outline lines.
  OutlineEntry outline{std::move(identifier), {}, lines.line_ends, false};
  read_lines(outline, problems);
  return outline;
}

// The outline lines up to "EOD", into `outline`; its first damage goes to `problems`.
void OutlineFileReader::read_lines(OutlineEntry& outline, std::vector<FileProblem>& problems) {
  const auto damage = [&](long line, const std::string& what) { mark_damaged(outline, problems, {file_, line, what}); };
  for (;;) {
    if (!text_.next_field(field_)) {
      damage(outline.line, "the outline of " + outline.identifier + " has no \"EOD\"; left out");
      return;
    }
    if (is_end_of_data(field_)) return;
    // A blank line inside an outline counts as damage too, being a short line of 0 characters.
    if (std::string what = off_layout(field_, outline_field_pattern); !what.empty()) {
      damage(text_.field_line(), what + "; the outline of " + outline.identifier + " is left out");
      // Reading goes on to the "EOD" so that the next call starts at an identifier line and not in
      // the middle of this outline.
      continue;
    }
    outline.vertices.push_back(read_outline_position(field_));
  }
}

std::optional<OutlineFileReader::Heading> OutlineFileReader::next_heading() {
  // The place is taken before the identifier line is read and again after it: the first leads back
  // to the heading, the second to its outline lines.
  const TextPlace at = place();
  if (!text_.next_field(field_)) return std::nullopt;
  Heading heading{std::string(identifier_of(field_)), at, place()};
  // Only the end of the outline is looked for; layouts are not checked and no vertices are kept.
  while (text_.next_field(field_)) {
    heading.closed = is_end_of_data(field_);
    if (heading.closed) break;
  }
  return heading;
}

// Meant for a reader already standing among outline lines. The layout is not checked here: columns
// that are missing or hold no digits read as 0. The vertex is left as it was unless the result
// says vertex.
OutlineFileReader::OutlineLine OutlineFileReader::next_outline_line(OutlinePosition& vertex) {
  if (!text_.next_field(field_)) return OutlineLine::end_of_text;
  if (is_end_of_data(field_)) return OutlineLine::end_of_outline;
  vertex = read_outline_position(field_);
  return OutlineLine::vertex;
}

namespace {

// The identifier a point record or an identifier line names its feature by.
std::string_view pairing_key(std::string_view field) {
  // Blanks and tabs at the end are dropped, so "AB" from a short identifier line matches "AB   "
  // from a padded record.
  std::string_view key = identifier_of(field);
  while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
  return key;
}

}  // namespace

// Holds one heading ahead of the point records. A heading that does not match stays waiting for a
// later identifier and is not skipped, so pairs are found only where both files keep the same
// order.
bool OutlinePairing::takes_outline(std::string_view identifier) {
  if (!waiting_ && !ended_) {
    waiting_ = outlines_.next_heading();
    ended_ = !waiting_;
  }
  if (!waiting_ || pairing_key(waiting_->identifier) != pairing_key(identifier)) return false;
  waiting_.reset();
  return true;
}

std::optional<OutlineFileReader::Heading> OutlinePairing::next_unpaired() {
  // The exchange empties the held heading as it is handed out; a plain move would leave the
  // optional engaged and the same heading would come again.
  if (waiting_) return std::exchange(waiting_, std::nullopt);
  if (ended_) return std::nullopt;
  std::optional<OutlineFileReader::Heading> next = outlines_.next_heading();
  ended_ = !next;
  return next;
}

void OutlinePairing::go_to(const Place& place) {
  outlines_.go_to(place.outlines);
  waiting_ = place.waiting;
  // The new place may lie before the end, so reading is allowed again; if nothing follows, the
  // next attempt sets the flag once more.
  ended_ = false;
}

OutlineIndex index_outlines(OutlineFileReader& reader) {
  OutlineIndex index;
  while (const std::optional<OutlineFileReader::Heading> heading = reader.next_heading())
    index.first_outline.push_back({identifier_key(heading->identifier), heading->lines});
  // The first of a repeated identifier is kept: offsets grow through the file.
  std::sort(index.first_outline.begin(), index.first_outline.end(), [](const auto& a, const auto& b) {
    // The sort is not stable, so the offset decides between equal keys. Outlines A at 0, B at 50
    // and A at 90 sort to A 0, A 90, B 50, and dropping repeats leaves A 0 and B 50.
    return a.identifier_key != b.identifier_key ? a.identifier_key < b.identifier_key : a.lines.offset < b.lines.offset;
  });
  const auto repeated = std::unique(index.first_outline.begin(), index.first_outline.end(),
                                    [](const auto& a, const auto& b) { return a.identifier_key == b.identifier_key; });
  index.first_outline.erase(repeated, index.first_outline.end());
  index.first_outline.shrink_to_fit();
  return index;
}

std::optional<TextPlace> find_outline(const OutlineIndex& index, std::string_view identifier) {
  const std::uint64_t key = identifier_key(identifier);
  // The binary search relies on the key order that index_outlines leaves.
  const auto found = std::lower_bound(index.first_outline.begin(), index.first_outline.end(), key,
                                      [](const OutlineIndex::Entry& entry, std::uint64_t k) { return entry.identifier_key < k; });
  if (found == index.first_outline.end() || found->identifier_key != key) return std::nullopt;
  return found->lines;
}

// Characters are shifted in from the first to the last, then the length goes into the lowest byte:
// "AB" gives 0x414202. Blanks at the end count, unlike in pairing_key. Keys do not sort
// alphabetically across lengths, as "B" is 0x4201 and comes before "AB".
std::uint64_t identifier_key(std::string_view field) {
  const std::string_view identifier = identifier_of(field);
  std::uint64_t key = 0;
  // Without the cast to unsigned char, a character above 127 could be widened as a negative number
  // and overwrite the bits of those before it.
  for (const char c : identifier) key = key << bits_per_character | static_cast<unsigned char>(c);
  return key << bits_per_character | identifier.size();
}

// Undoes identifier_key and expects a key made by it. From 0x414202 the low byte gives two
// characters, which are then filled in from the back: "B", then "A".
std::string identifier_of_key(std::uint64_t key) {
  constexpr std::uint64_t character_mask = 0xff;
  std::string identifier(key & character_mask, ' ');
  for (auto c = identifier.rbegin(); c != identifier.rend(); ++c) {
    key >>= bits_per_character;
    *c = static_cast<char>(key & character_mask);
  }
  return identifier;
}

}  // namespace mapsheet::records
