#include "records/record_tail.h"

#include <cstddef>

#include "records/record_readers.h"
#include "records/record_text.h"

namespace mapsheet::records {
namespace {

constexpr char cr = '\r';
constexpr char lf = '\n';

// How a file's lines end: LF alone in a file whose text holds no CR (RecordText gives each LF as
// CR), CR alone in one that holds CR but no CR LF, CR LF otherwise.
struct LineEnds {
  bool line_feed = false;
  bool cr_alone = false;
};

LineEnds line_ends_of(ByteSource& bytes) {
  LineEnds ends;
  ends.line_feed = RecordText::line_feed_ends(bytes);
  if (ends.line_feed) return ends;
  RecordText text(bytes, false);
  bool after_cr = false;
  for (std::optional<char> c = text.next(); c; c = text.next()) {
    if (after_cr && *c == lf) return ends;
    after_cr = *c == cr;
  }
  ends.cr_alone = true;
  return ends;
}

// Calls `take(line, end)` for each whole line of the text from `from` on, `end` being the offset
// after its line end, and returns the last line when it has no line end. A line is whole once its
// line end is all there. A CR without its LF inside the text ends the line, as the readers end it;
// at the end of the text it ends it only in a file of CR line ends, and is a torn CR LF otherwise.
template <typename Take>
std::optional<std::string> each_line(ByteSource& bytes, const LineEnds& ends, std::uint64_t from, Take take) {
  RecordText text(bytes, ends.line_feed);
  text.seek(from, 0);
  std::string line;
  bool after_cr = false;  // the line has its CR, its LF has not come yet
  const auto end_line = [&](std::uint64_t end) {
    take(std::string_view(line), end);
    line.clear();
  };
  for (std::optional<char> c = text.next(); c; c = text.next()) {
    if (after_cr) {
      after_cr = false;
      if (*c == lf) {
        end_line(text.position());
        continue;
      }
      end_line(text.position() - 1);
    }
    if (*c == cr) {
      if (ends.line_feed) end_line(text.position());
      else after_cr = true;
      continue;
    }
    line += *c;
  }
  if (after_cr && ends.cr_alone) {
    end_line(text.position());
    return std::nullopt;
  }
  if (after_cr || !line.empty()) return line;
  return std::nullopt;
}

// The first of the lines that holds more than blanks, leading blanks dropped; empty if none.
std::string first_filled_line(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const auto first = line.find_first_not_of(" \t");
    if (first != std::string::npos) return line.substr(first);
  }
  return {};
}

// The lines from `from` to the end as a tail to remove, an outline's when `outline`.
TornTail tail_from(ByteSource& bytes, const LineEnds& ends, std::uint64_t from, bool outline) {
  TornTail tail;
  tail.whole_to = from;
  const std::optional<std::string> cut =
      each_line(bytes, ends, from, [&](std::string_view line, std::uint64_t) { tail.removed.emplace_back(line); });
  tail.cut_line = cut.has_value();
  if (cut) tail.removed.push_back(*cut);
  tail.identifier_line = first_filled_line(tail.removed);
  tail.unfinished_outline = outline && !tail.identifier_line.empty();
  return tail;
}

}  // namespace

std::optional<TornTail> torn_point_tail(ByteSource& points) {
  const LineEnds ends = line_ends_of(points);
  std::uint64_t whole_to = 0;
  const std::optional<std::string> cut =
      each_line(points, ends, 0, [&](std::string_view, std::uint64_t end) { whole_to = end; });
  if (!cut) return std::nullopt;
  return tail_from(points, ends, whole_to, false);
}

std::optional<TornTail> torn_outline_tail(ByteSource& outlines) {
  // Where each outline closed by "EOD" ends, as the readers find them; the part that stays ends with
  // the last whole line that holds one of those ends.
  const LineEnds ends = line_ends_of(outlines);
  std::vector<std::uint64_t> closed_ends;
  OutlineFileReader reader(outlines, ends.line_feed, "");
  while (const std::optional<OutlineFileReader::Heading> heading = reader.next_heading())
    if (heading->closed) closed_ends.push_back(reader.place().offset);
  std::uint64_t whole_to = 0;
  std::size_t next_closed = 0;
  each_line(outlines, ends, 0, [&](std::string_view, std::uint64_t end) {
    // An "EOD" that a comma ends closes its outline where the field ends: its line stays whole.
    if (next_closed == closed_ends.size() || closed_ends[next_closed] > end) return;
    whole_to = end;
    while (next_closed < closed_ends.size() && closed_ends[next_closed] <= end) ++next_closed;
  });
  TornTail tail = tail_from(outlines, ends, whole_to, true);
  if (!tail.cut_line && !tail.unfinished_outline) return std::nullopt;
  return tail;
}

std::optional<TornTail> unfinished_feature(ByteSource& points, ByteSource& outlines) {
  const LineEnds ends = line_ends_of(outlines);
  OutlineFileReader outline_reader(outlines, ends.line_feed, "");
  OutlinePairing pairing(outline_reader);
  PointFileReader point_reader(points, "", PointLayout::record_line);
  std::vector<FileProblem> problems;  // lines off the layout pair with nothing, as in every reader
  while (const std::optional<PointEntry> entry = point_reader.next(problems)) pairing.takes_outline(entry->identifier);
  const std::optional<OutlineFileReader::Heading> unpaired = pairing.next_unpaired();
  if (!unpaired || !unpaired->closed || pairing.next_unpaired()) return std::nullopt;
  return tail_from(outlines, ends, unpaired->place.offset, true);
}

}  // namespace mapsheet::records
