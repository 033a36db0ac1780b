// What a cut-off run leaves at the end of the record files, over every way their lines and bytes
// end: found where it is there, and nothing the readers read taken with it.

#include "records/record_tail.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "records/record_readers.h"
#include "testing/memory_bytes.h"
#include "testing/record_file_cases.h"
#include "testing/sheet_reading.h"
#include "testing/text_bytes.h"

namespace mapsheet::records {
namespace {

using testing::crlf;
using testing::MemoryBytes;

// The bytes left once `tail` (if any) is cut off.
std::string cut(const std::string& bytes, const std::optional<TornTail>& tail) {
  return tail ? bytes.substr(0, tail->whole_to) : bytes;
}

TEST(record_tail, each_way_a_file_ends_keeps_what_the_readers_read) {
  for (const testing::RecordFileCase& c : testing::record_file_cases()) {
    SCOPED_TRACE(c.what);
    MemoryBytes points(c.point_file), outlines(c.outline_file);
    const std::optional<TornTail> point_tail = torn_point_tail(points);
    const std::optional<TornTail> outline_tail = torn_outline_tail(outlines);
    EXPECT_EQ(point_tail || outline_tail, c.damaged);
    MemoryBytes kept_points(cut(c.point_file, point_tail)), kept_outlines(cut(c.outline_file, outline_tail));
    const testing::SheetReading read = testing::read_sheet(kept_points, kept_outlines);
    EXPECT_EQ(read.points, c.points);
    EXPECT_EQ(read.outlines, c.outlines);
    EXPECT_TRUE(read.problems.empty()) << problem_text(read.problems[0]);
    EXPECT_FALSE(unfinished_feature(kept_points, kept_outlines));
  }
}

// The outline file's tail as the readers take its grammar: outline lines after the last outline
// closed by a whole "EOD" line go, and so does an "EOD" where an identifier line belongs, since
// the readers would take it for the identifier line of the next outline appended.
TEST(record_tail, an_outline_file_keeps_each_outline_its_eod_line_closes_whole) {
  const std::string whole = crlf("10001\n     38 30 00.000N077 20 00.000W\nEOD\n");
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::size_t> whole_to;  // none: nothing torn
    std::vector<std::string> removed;
    bool unfinished_outline;
  };
  const Case cases[] = {
      {"whole", whole, std::nullopt, {}, false},
      {"CR alone ending every line, the last one too", "10001\r     38 30 00.000N077 20 00.000W\rEOD\r",
       std::nullopt, {}, false},
      {"cut between the CR and LF of its EOD", whole.substr(0, whole.size() - 1), 0,
       {"10001", "     38 30 00.000N077 20 00.000W", "EOD"}, true},
      {"an EOD without its line end, LF alone ending the lines", "10001\n     38 30 00.000N077 20 00.000W\nEOD", 0,
       {"10001", "     38 30 00.000N077 20 00.000W", "EOD"}, true},
      {"a stray EOD after the last outline", whole + crlf("EOD\n"), whole.size(), {"EOD"}, true},
      {"fields after a comma on the EOD line stay with it", whole.substr(0, whole.size() - 2) + ",X\r\n",
       std::nullopt, {}, false},
      {"blank lines after the last outline", whole + crlf("\n  \n"), std::nullopt, {}, false},
      {"a zero-filled tail", whole + std::string(512, '\0'), std::nullopt, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryBytes bytes(c.bytes);
    const std::optional<TornTail> tail = torn_outline_tail(bytes);
    ASSERT_EQ(tail.has_value(), c.whole_to.has_value());
    if (!tail) continue;
    EXPECT_EQ(tail->whole_to, *c.whole_to);
    EXPECT_EQ(tail->removed, c.removed);
    EXPECT_EQ(tail->unfinished_outline, c.unfinished_outline);
  }
}

TEST(record_tail, a_point_file_loses_only_a_last_line_without_its_line_end) {
  const std::string record = "1000138 30 00.000N077 20 00.000W";
  struct Case {
    const char* what;
    std::string bytes;
    bool torn;
  };
  const Case cases[] = {
      {"CR LF", crlf(record + "\n"), false},
      {"LF alone", record + "\n", false},
      {"CR alone", record + "\r", false},
      {"CR alone inside, CR LF elsewhere: a torn CR LF", crlf(record + "\n") + record + "\r", true},
      {"no line end", crlf(record + "\n") + "10002 38", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryBytes bytes(c.bytes);
    EXPECT_EQ(torn_point_tail(bytes).has_value(), c.torn);
  }
}

}  // namespace
}  // namespace mapsheet::records
