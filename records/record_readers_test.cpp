// The record-file readers over every way a file's lines and bytes end, and the outline grammar as
// plotmap's search reads it.

#include "records/record_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "records/outline_file.h"
#include "testing/record_file_cases.h"
#include "testing/text_bytes.h"

namespace mapsheet::records {
namespace {

struct MemoryBytes final : ByteSource {
  explicit MemoryBytes(std::string bytes) : bytes(std::move(bytes)) {}
  std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t size) override {
    if (offset >= bytes.size()) return 0;
    const std::size_t got = std::min<std::size_t>(size, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, got);
    return got;
  }
  std::string bytes;
};

TEST(record_readers, read_every_line_and_byte_ending_as_the_programs_do) {
  for (const testing::RecordFileCase& c : testing::record_file_cases()) {
    SCOPED_TRACE(c.what);
    MemoryBytes point_bytes(c.point_file), outline_bytes(c.outline_file);
    std::vector<FileProblem> problems;
    PointFileReader points(point_bytes, "S.PNT", PointLayout::record_line);
    std::vector<std::string> identifiers;
    while (const auto entry = points.next(problems)) identifiers.push_back(entry->identifier);
    EXPECT_EQ(identifiers, c.points);
    OutlineFileReader outlines(outline_bytes, "S.SAF");
    std::vector<std::string> outline_identifiers;
    std::vector<std::size_t> vertices;
    while (const auto outline = outlines.next(problems)) {
      if (outline->damaged) continue;
      outline_identifiers.push_back(outline->identifier);
      vertices.push_back(outline->vertices.size());
    }
    EXPECT_EQ(outline_identifiers, c.outlines);
    EXPECT_EQ(vertices, c.outline_vertices);
    EXPECT_EQ(!problems.empty(), c.damaged) << (problems.empty() ? "" : problem_text(problems[0]));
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

}  // namespace
}  // namespace mapsheet::records
