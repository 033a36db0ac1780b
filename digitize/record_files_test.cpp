// The point and outline files on disk: their lines, new and appended files, and what a run that
// ends abruptly leaves behind.

#include "digitize/record_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "digitize/record_line.h"
#include "testing/failure_of.h"
#include "testing/temp_dir.h"
#include "testing/text_bytes.h"
#include "textio/channels.h"
#include "textio/system_calls.h"
#include "textio/text_file.h"

namespace mapsheet::digitize {
namespace {

using testing::closed_text;
using testing::crlf;
using testing::failure_of;
using testing::read_file;
using testing::ScopedChdir;
using testing::TempDir;
using testing::write_file;

const std::string point_record = format_record_line("12345", 38.5, 77.25);
const std::string outline_line = format_record_line(blank_identifier, 38.75, 77.5);

class RecordFiles : public ::testing::Test {
 protected:
  void TearDown() override { textio::close_all_channels(); }
  TempDir dir;
  ScopedChdir in_dir{dir.path()};
};

TEST_F(RecordFiles, names_keep_the_base_name_as_typed) {
  const RecordFileNames names = record_file_names("map1");
  EXPECT_EQ(names.point_file, "map1.PNT");
  EXPECT_EQ(names.outline_file, "map1.SAF");
  EXPECT_EQ(names.corner_file, "map1.DEF");
  EXPECT_EQ(record_file_names("B:Sheet7").outline_file, "B:Sheet7.SAF");
}

TEST_F(RecordFiles, hold_one_line_per_write_and_an_end_mark) {
  open_record_file(point_file_channel, "map1.PNT", true);
  open_record_file(outline_file_channel, "map1.SAF", true);
  write_point_record(point_file_channel, point_record);
  write_identifier_line(outline_file_channel, "12345");
  write_outline_line(outline_file_channel, outline_line);
  write_outline_line(outline_file_channel, outline_line);
  write_end_of_data_line(outline_file_channel);
  finish_feature(point_file_channel, outline_file_channel);
  textio::close_channel(point_file_channel);
  textio::close_channel(outline_file_channel);
  EXPECT_EQ(read_file(dir.file("map1.PNT")), closed_text("1234538 30 00.000N077 15 00.000W\n"));
  EXPECT_EQ(read_file(dir.file("map1.SAF")),
            closed_text("12345\n     38 45 00.000N077 30 00.000W\n     38 45 00.000N077 30 00.000W\nEOD\n"));
}

TEST_F(RecordFiles, new_or_appended_after_what_an_earlier_run_left) {
  struct Case {
    const char* what;
    bool exists;
    std::string earlier;  // bytes on disk before the open
    bool as_new;
    std::string lines_after;  // the text of the file after one more line and the close
  };
  std::string long_text;  // more than one block
  for (int i = 0; i < 5; ++i) long_text += point_record + "\n";
  const Case cases[] = {
      {"missing, new", false, "", true, "NEW\n"},
      {"missing, appended", false, "", false, "NEW\n"},
      {"closed earlier, new", true, closed_text("OLD\n"), true, "NEW\n"},
      {"closed earlier, appended", true, closed_text("OLD\n"), false, "OLD\nNEW\n"},
      {"closed earlier over two blocks, appended", true, closed_text(long_text), false, long_text + "NEW\n"},
      {"left by a killed run (no end mark), appended", true, crlf("OLD\n"), false, "OLD\nNEW\n"},
      {"empty, appended", true, "", false, "NEW\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.exists) write_file(dir.file("map1.PNT"), c.earlier);
    else std::remove(dir.file("map1.PNT").c_str());
    open_record_file(point_file_channel, "map1.PNT", c.as_new);
    write_point_record(point_file_channel, "NEW");
    textio::close_channel(point_file_channel);
    const std::string bytes = read_file(dir.file("map1.PNT"));
    EXPECT_EQ(bytes, closed_text(c.lines_after));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), textio::end_mark), 1);
  }
}

TEST_F(RecordFiles, every_line_reaches_the_disk_as_it_is_written) {
  open_record_file(outline_file_channel, "map1.SAF", true);
  write_identifier_line(outline_file_channel, "12345");
  EXPECT_EQ(read_file(dir.file("map1.SAF")), crlf("12345\n"));
  write_outline_line(outline_file_channel, outline_line);
  EXPECT_EQ(read_file(dir.file("map1.SAF")), crlf("12345\n" + outline_line + "\n"));
}

TEST_F(RecordFiles, a_finished_feature_goes_to_stable_storage_in_both_files) {
  open_record_file(point_file_channel, "map1.PNT", true);
  open_record_file(outline_file_channel, "map1.SAF", true);
  std::vector<int> synced;
  textio::SystemCalls calls = textio::host_system_calls();
  calls.fsync = [&synced](int fd) {
    synced.push_back(fd);
    return ::fsync(fd);
  };
  textio::ScopedSystemCalls counting(calls);
  write_point_record(point_file_channel, point_record);
  EXPECT_TRUE(synced.empty()) << "a line alone is not synced; the feature is";
  finish_feature(point_file_channel, outline_file_channel);
  ASSERT_EQ(synced.size(), 2u);
  EXPECT_NE(synced[0], synced[1]);
}

TEST_F(RecordFiles, a_killed_run_leaves_files_that_read_and_append_correctly) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    open_record_file(point_file_channel, "map1.PNT", true);
    open_record_file(outline_file_channel, "map1.SAF", true);
    write_point_record(point_file_channel, point_record);
    write_identifier_line(outline_file_channel, "12345");
    write_outline_line(outline_file_channel, outline_line);
    write_end_of_data_line(outline_file_channel);
    finish_feature(point_file_channel, outline_file_channel);
    write_point_record(point_file_channel, point_record);  // the next feature, cut short
    write_identifier_line(outline_file_channel, "12346");
    ::kill(::getpid(), SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  // Every line written before the kill is there, and a reader takes each of them.
  EXPECT_EQ(read_file(dir.file("map1.SAF")), crlf("12345\n" + outline_line + "\nEOD\n12346\n"));
  textio::open_channel(outline_file_channel, "map1.SAF", textio::OpenMode::read);
  std::vector<std::string> lines;
  for (int i = 0; i < 4; ++i) lines.push_back(textio::read_line(outline_file_channel));
  EXPECT_EQ(lines, (std::vector<std::string>{"12345", outline_line, "EOD", "12346"}));
  EXPECT_EQ(failure_of([] { textio::read_line(outline_file_channel); }), textio::failure_codes::input_past_end);
  textio::close_channel(outline_file_channel);

  // The next run continues after the last line.
  open_record_file(point_file_channel, "map1.PNT", false);
  write_point_record(point_file_channel, "NEXT");
  textio::close_channel(point_file_channel);
  EXPECT_EQ(read_file(dir.file("map1.PNT")), closed_text(point_record + "\n" + point_record + "\nNEXT\n"));
}

TEST_F(RecordFiles, refuse_names_that_are_no_disk_file) {
  const char* names[] = {".PNT", "abcdefghi.PNT", "LPT1:.PNT", "SCRN:.PNT", "COM2:.PNT", "KYBD:x.PNT"};
  for (const char* name : names) {
    EXPECT_EQ(failure_of([name] { open_record_file(point_file_channel, name, true); }),
              textio::failure_codes::bad_file_number)
        << name;
    EXPECT_FALSE(textio::channel_is_open(point_file_channel)) << name;
  }
}

TEST_F(RecordFiles, a_full_disk_ends_the_write_with_disk_full) {
  open_record_file(point_file_channel, "map1.PNT", true);
  textio::SystemCalls calls = textio::host_system_calls();
  calls.write = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  textio::ScopedSystemCalls full(calls);
  EXPECT_EQ(failure_of([] { write_point_record(point_file_channel, point_record); }),
            textio::failure_codes::disk_full);
}

}  // namespace
}  // namespace mapsheet::digitize
