// The record-file readers over every way a file's lines and bytes end, and the outline grammar as
// plotmap's search reads it.

#include "records/record_readers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/outline_file.h"
#include "testing/memory_bytes.h"
#include "testing/record_file_cases.h"
#include "testing/sheet_reading.h"
#include "testing/text_bytes.h"

namespace mapsheet::records {
namespace {

using testing::MemoryBytes;

TEST(record_readers, read_every_line_and_byte_ending_as_the_programs_do) {
  for (const testing::RecordFileCase& c : testing::record_file_cases()) {
    SCOPED_TRACE(c.what);
    MemoryBytes point_bytes(c.point_file), outline_bytes(c.outline_file);
    const testing::SheetReading read = testing::read_sheet(point_bytes, outline_bytes);
    EXPECT_EQ(read.points, c.points);
    EXPECT_EQ(read.outlines, c.outlines);
    EXPECT_EQ(read.outline_vertices, c.outline_vertices);
    EXPECT_EQ(!read.problems.empty(), c.damaged) << (read.problems.empty() ? "" : problem_text(read.problems[0]));
  }
}

// Where an outline begins, the field read is its identifier whatever it holds: an "EOD" there hides
// the outline after it, a repeated identifier finds its first outline, and a line number names each.
TEST(record_readers, read_the_outline_grammar_as_plotmaps_search_does) {
  MemoryBytes bytes(testing::closed_text(
      "30001\n     38 34 00.000N077 18 00.000W\nEOD\n"
      "EOD\n"
      "30002\n     38 32 00.000N077 21 00.000W\nEOD\n"
      "30003\n     38 32 00.000N077 21 00.000W\nEOD\n"
      "30001\n     38 30 00.000N077 20 00.000W\n     38 31 00.000N077 20 00.000W\nEOD\n"));
  std::vector<FileProblem> problems;
  OutlineFileReader reader(bytes, "S.SAF");
  std::vector<std::string> sound;
  while (const auto outline = reader.next(problems))
    if (!outline->damaged) sound.push_back(outline->identifier + "@" + std::to_string(outline->line));
  EXPECT_EQ(sound, (std::vector<std::string>{"30001@1", "30003@8", "30001@11"}));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_TRUE(problem_text(problems[0]).starts_with("S.SAF, line 4: \"EOD\" where an identifier line was expected"));

  OutlineFileReader indexing(bytes, "S.SAF");
  const OutlineIndex index = index_outlines(indexing);
  EXPECT_FALSE(find_outline(index, "30002"));  // hidden behind the stray "EOD"
  ASSERT_TRUE(find_outline(index, "30001"));
  OutlineFileReader again(bytes, "S.SAF");
  const OutlineEntry first = again.outline_at(*find_outline(index, "30001"), "30001", problems);
  EXPECT_EQ(first.line, 1);
  EXPECT_EQ(first.vertices.size(), 1u);
  EXPECT_EQ(again.outline_at(*find_outline(index, "30003"), "30003", problems).line, 8);
}

// Outlines pair with point records in capture order: a record takes the next outline when that
// names it; an outline no record names waits, and is told once the records end.
TEST(record_readers, pair_outlines_with_point_records_in_capture_order) {
  struct Case {
    const char* what;
    std::vector<std::string> outlines;  // identifier lines, each outline of one vertex
    std::vector<std::string> points;
    std::vector<bool> taken;
    std::vector<std::string> unpaired;
  };
  const Case cases[] = {
      {"each area after its outline", {"30001", "30002"}, {"30001", "30002"}, {true, true}, {}},
      {"single points between", {"30002"}, {"30001", "30002", "30003"}, {false, true, false}, {}},
      {"an outline redone under its identifier", {"30001", "30001"}, {"30001", "30001"}, {true, true}, {}},
      {"a short identifier, blanks after it in the point record", {"12"}, {"12   "}, {true}, {}},
      {"an outline no record names waits for the records after it", {"39999", "30002"}, {"30002"}, {false},
       {"39999", "30002"}},
      {"the last outline without its record", {"30001", "30002"}, {"30001"}, {true}, {"30002"}},
      {"only the first five characters count", {"3000199"}, {"30001"}, {true}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    for (const std::string& identifier : c.outlines) text += identifier + "\n     38 30 00.000N077 20 00.000W\nEOD\n";
    MemoryBytes bytes(testing::crlf(text));
    OutlineFileReader outlines(bytes, "S.SAF");
    OutlinePairing pairing(outlines);
    std::vector<bool> taken;
    for (const std::string& identifier : c.points) taken.push_back(pairing.takes_outline(identifier));
    EXPECT_EQ(taken, c.taken);
    std::vector<std::string> unpaired;
    while (const auto outline = pairing.next_unpaired()) unpaired.push_back(outline->identifier);
    EXPECT_EQ(unpaired, c.unpaired);
  }
}

}  // namespace
}  // namespace mapsheet::records
