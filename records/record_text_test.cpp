// The record text over files around its buffer's sizes: a small file read into a small buffer, a
// longer one read on in whole blocks, fields across both edges, the line-end probe past its first
// read, and positions sought again.

#include "records/record_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace mapsheet::records {
namespace {

// A file in memory that keeps the size of every read asked of it.
struct CountedBytes final : ByteSource {
  explicit CountedBytes(std::string text) : text(std::move(text)) {}
  std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t size) override {
    asked.push_back(size);
    if (offset >= text.size()) return 0;
    const std::size_t got = std::min<std::size_t>(size, text.size() - offset);
    std::memcpy(buffer, text.data() + offset, got);
    return got;
  }
  std::string text;
  std::vector<std::size_t> asked;
};

// The field of line `number`: "F0000001" for the first.
std::string numbered_field(int number) {
  char field[16];
  std::snprintf(field, sizeof field, "F%07d", number);
  return field;
}

// `count` lines of one field each, ended by `line_end`.
std::string numbered_lines(int count, const std::string& line_end) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += numbered_field(i) + line_end;
  return text;
}

std::vector<std::string> all_fields(RecordText& text) {
  std::vector<std::string> fields;
  for (std::string field; text.next_field(field);) fields.push_back(field);
  return fields;
}

TEST(record_text, reads_every_field_of_files_around_the_buffer_sizes) {
  // 10 bytes a line with CR LF, 9 with CR or LF: the counts put the text's end and a field across
  // the first read's 4 KiB and the 64 KiB blocks.
  for (const int lines : {1, 409, 410, 455, 456, 6553, 6554, 7282, 7283, 20000}) {
    for (const std::string line_end : {"\r\n", "\n", "\r"}) {
      SCOPED_TRACE(std::to_string(lines) + " lines ended by " + std::to_string(line_end.size()) + " bytes");
      CountedBytes bytes(numbered_lines(lines, line_end));
      RecordText text(bytes);
      const std::vector<std::string> fields = all_fields(text);
      ASSERT_EQ(fields.size(), static_cast<std::size_t>(lines));
      for (int i = 0; i < lines; ++i) ASSERT_EQ(fields[i], numbered_field(i + 1));
      EXPECT_EQ(text.line_ends(), lines);
      // A text read through asks for no more than 64 KiB at a time, and a small one for no more
      // than its first 4 KiB after the line-end probe.
      EXPECT_LE(*std::max_element(bytes.asked.begin(), bytes.asked.end()), 64u * 1024);
      if (bytes.text.size() < 4096) {
        EXPECT_EQ(bytes.asked.back(), 4096u);
      }
    }
  }
}

TEST(record_text, learns_its_line_ends_from_a_carriage_return_past_the_first_read) {
  const std::string lf_lines = numbered_lines(600, "\n");  // 5,400 bytes: past the first read
  struct Case {
    std::string text;
    bool line_feed_ends;
  };
  const Case cases[] = {
      {lf_lines, true},
      {lf_lines + "LAST\r\n", false},
      {lf_lines + "\x1a" + "LAST\r\n", true},  // a CR after the end mark is not the text's
      {numbered_lines(20000, "\n") + "LAST\r\n", false},
      {"", true},
  };
  for (const Case& c : cases) {
    CountedBytes bytes(c.text);
    EXPECT_EQ(RecordText::line_feed_ends(bytes), c.line_feed_ends) << c.text.size() << " bytes";
  }
}

TEST(record_text, a_position_sought_again_gives_the_same_fields) {
  CountedBytes bytes(numbered_lines(8000, "\r\n"));
  RecordText text(bytes);
  std::vector<std::uint64_t> positions;
  std::vector<std::string> fields;
  for (std::string field;;) {
    positions.push_back(text.position());
    if (!text.next_field(field)) break;
    fields.push_back(field);
  }
  ASSERT_EQ(fields.size(), 8000u);
  // Back and forth: inside what is buffered, before it, and far ahead.
  for (const std::size_t at : {7999u, 0u, 410u, 409u, 6553u, 3u, 7000u, 6554u}) {
    text.seek(positions[at], static_cast<long>(at));
    std::string field;
    ASSERT_TRUE(text.next_field(field));
    EXPECT_EQ(field, fields[at]);
    EXPECT_EQ(text.field_line(), static_cast<long>(at) + 1);
    ASSERT_TRUE(at + 1 == fields.size() || text.next_field(field));
    if (at + 1 < fields.size()) {
      EXPECT_EQ(field, fields[at + 1]);
    }
  }
}

}  // namespace
}  // namespace mapsheet::records
