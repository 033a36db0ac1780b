#include "textio/text_file_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"

namespace mapsheet::textio {
namespace {

// A scanner that takes bytes straight from the buffer stays in step with next_text_char: both
// continue where the other stopped, and the raw bytes show the NULs and the end mark it must stop at.
TEST(buffered_text, gives_the_unread_buffer_and_takes_from_it_in_step_with_next_text_char) {
  testing::TempDir dir;
  testing::write_file(dir.file("FIELDS.TXT"), std::string("AB,CD\r\n\0E", 9) + end_mark + "HIDDEN");
  TextFileReader reader = open_text_reader(dir.file("FIELDS.TXT"));
  EXPECT_TRUE(buffered_text(reader).empty()) << "nothing is read before the first character is asked for";
  EXPECT_EQ(next_text_char(reader), 'A');
  EXPECT_EQ(buffered_text(reader), std::string_view(std::string("B,CD\r\n\0E", 8) + end_mark + "HIDDEN"));
  take_buffered_text(reader, 2);  // "B,"
  EXPECT_EQ(text_position(reader), 3);
  EXPECT_EQ(next_text_char(reader), 'C');
  take_buffered_text(reader, 3);  // "D\r\n"
  EXPECT_EQ(next_text_char(reader), 'E') << "the NUL is skipped";
  EXPECT_EQ(next_text_char(reader), std::nullopt);
  EXPECT_TRUE(buffered_text(reader).empty()) << "past the end mark nothing is text";
}

}  // namespace
}  // namespace mapsheet::textio
