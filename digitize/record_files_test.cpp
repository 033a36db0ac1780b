// The point and outline files on disk: their lines, new and appended files, and what a run that
// ends abruptly leaves behind.

#include "digitize/record_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "digitize/reachable_outlines_test.h"
#include "records/disk_bytes.h"
#include "records/outline_file.h"
#include "records/record_line.h"
#include "testing/failure_of.h"
#include "testing/record_file_cases.h"
#include "testing/sheet_reading.h"
#include "testing/temp_dir.h"
#include "testing/text_bytes.h"
#include "textio/channels.h"
#include "textio/system_calls.h"
#include "textio/text_file.h"

namespace mapsheet::digitize {
namespace {

using records::blank_identifier;
using records::format_record_line;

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

// One feature: its point record and, with two vertices (`vertex` twice), its outline.
void write_test_feature(std::string_view identifier, bool with_outline = true,
                        const std::string& vertex = outline_line) {
  const std::vector<std::string> outline =
      with_outline ? std::vector<std::string>{vertex, vertex} : std::vector<std::string>{};
  write_feature_lines(point_file_channel, outline_file_channel, format_record_line(identifier, 38.5, 77.25),
                      identifier, outline);
}

void open_both(bool as_new) { open_record_files(record_file_names("map1"), as_new); }

TEST_F(RecordFiles, a_feature_reaches_each_file_in_one_write_outline_first_then_the_syncs) {
  open_both(true);
  const textio::FileIdentity outline = *textio::identity_of_file(dir.file("map1.SAF"));
  std::vector<std::string> calls_seen;  // "write SAF", "fsync PNT" ...
  textio::SystemCalls calls = textio::host_system_calls();
  auto file_of = [outline](int fd) {
    struct stat info {};
    ::fstat(fd, &info);
    return info.st_ino == outline.inode ? std::string("SAF") : std::string("PNT");
  };
  calls.write = [&](int fd, const void* bytes, size_t size) {
    calls_seen.push_back("write " + file_of(fd));
    return ::write(fd, bytes, size);
  };
  calls.fsync = [&](int fd) {
    calls_seen.push_back("fsync " + file_of(fd));
    return ::fsync(fd);
  };
  {
    textio::ScopedSystemCalls watching(calls);
    write_test_feature("12345");
    write_test_feature("12346", false);  // a single point: the point file alone
  }
  EXPECT_EQ(calls_seen, (std::vector<std::string>{"write SAF", "fsync SAF", "write PNT", "fsync PNT", "write PNT",
                                                  "fsync PNT"}));
  textio::close_all_channels();
  EXPECT_EQ(read_file(dir.file("map1.PNT")),
            closed_text("1234538 30 00.000N077 15 00.000W\n1234638 30 00.000N077 15 00.000W\n"));
  EXPECT_EQ(read_file(dir.file("map1.SAF")), closed_text("12345\n" + outline_line + "\n" + outline_line + "\nEOD\n"));
}

// Where appending continues (after the end mark, over NUL padding, after a killed run's last
// line, across blocks) is the text layer's rule, tested with the channels; here what the answer to
// the new-file question makes of an earlier file.
TEST_F(RecordFiles, new_or_appended_after_what_an_earlier_run_left) {
  struct Case {
    const char* what;
    bool exists;
    std::string earlier;  // bytes on disk before the open
    bool as_new;
    std::string lines_after;  // the text of the file after one more line and the close
  };
  const std::string feature = format_record_line("NEW", 38.5, 77.25) + "\n";
  const Case cases[] = {
      {"missing, new", false, "", true, feature},
      {"missing, appended", false, "", false, feature},
      {"closed earlier, new", true, closed_text("OLD\n"), true, feature},
      {"closed earlier, appended", true, closed_text("OLD\n"), false, "OLD\n" + feature},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.exists) write_file(dir.file("map1.PNT"), c.earlier);
    else std::remove(dir.file("map1.PNT").c_str());
    open_record_file(point_file_channel, "map1.PNT", c.as_new);
    write_test_feature("NEW", false);
    textio::close_channel(point_file_channel);
    const std::string bytes = read_file(dir.file("map1.PNT"));
    EXPECT_EQ(bytes, closed_text(c.lines_after));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), textio::end_mark), 1);
  }
}

// A run cut off in the middle of writing a feature (a kill during a write the host split, a power
// cut, a full disk) leaves a cut line or an outline without "EOD"; appending removes it first, so
// that the feature redone under the same identifier is the one readers find, and the printer log
// shows what was removed.
TEST_F(RecordFiles, appending_removes_a_torn_tail_and_shows_it_in_the_printer_log) {
  const std::string outline_text = crlf("10001\n" + outline_line + "\nEOD\n");
  struct Case {
    const char* what;
    bool outline_file;
    std::string earlier;
    std::string kept;  // the text before the appended lines
    std::string log;
  };
  const Case cases[] = {
      {"a whole outline file: nothing to do", true, outline_text, outline_text, ""},
      {"an outline without EOD", true, outline_text + crlf("10002\n" + outline_line + "\n"), outline_text,
       crlf("REPAIRED map1.SAF: UNFINISHED OUTLINE 10002 REMOVED (2 LINES)\n10002\n" + outline_line + "\n")},
      {"an identifier line alone, closed with an end mark by a failing run", true,
       closed_text("10001\n" + outline_line + "\nEOD\n10002\n"), outline_text,
       crlf("REPAIRED map1.SAF: UNFINISHED OUTLINE 10002 REMOVED (1 LINE)\n10002\n")},
      {"a vertex line cut by a full disk", true, outline_text + crlf("10002\n") + "     38 45 0", outline_text,
       crlf("REPAIRED map1.SAF: UNFINISHED OUTLINE 10002 REMOVED (2 LINES)\n10002\n     38 45 0\n")},
      {"the only outline cut between the CR and LF of its EOD", true, outline_text.substr(0, outline_text.size() - 1),
       "", crlf("REPAIRED map1.SAF: UNFINISHED OUTLINE 10001 REMOVED (3 LINES)\n10001\n" + outline_line + "\nEOD\n")},
      {"blanks cut after an EOD", true, outline_text + "  ", outline_text,
       crlf("REPAIRED map1.SAF: CUT LAST LINE REMOVED\n  \n")},
      {"blank lines after an EOD are no tear", true, outline_text + "\r\n", outline_text + "\r\n", ""},
      {"a file written elsewhere, LF alone ending its lines", true, "10001\n" + outline_line + "\nEOD\n",
       "10001\n" + outline_line + "\nEOD\n", ""},
      {"a cut point record", false, crlf(point_record + "\n") + "12346 38 3", crlf(point_record + "\n"),
       crlf("REPAIRED map1.SAF: CUT LAST LINE REMOVED\n12346 38 3\n")},
      {"a cut line's control characters shown as ?", false, crlf(point_record + "\n") + "12\x1b" "E\r",
       crlf(point_record + "\n"), crlf("REPAIRED map1.SAF: CUT LAST LINE REMOVED\n12?E\n")},
      {"a point file ending without EOD is no outline", false, crlf(point_record + "\n"), crlf(point_record + "\n"),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir.file("map1.SAF"), c.earlier);
    std::remove(dir.file("LPT1.LOG").c_str());
    open_record_file(outline_file_channel, "map1.SAF", false, c.outline_file);
    textio::close_all_channels();
    EXPECT_EQ(read_file(dir.file("map1.SAF")), testing::closed_bytes(c.kept));
    EXPECT_EQ(testing::file_exists(dir.file("LPT1.LOG")) ? read_file(dir.file("LPT1.LOG")) : "", c.log);
  }
}

// A run cut off between a feature's outline and its point record leaves a whole outline that no
// point record names; appending removes it (the feature was not finished), or the feature redone
// under its identifier would be hidden behind it. Only an outline that can be nothing else goes.
TEST_F(RecordFiles, appending_removes_the_outline_of_a_feature_cut_off_before_its_point_record) {
  const auto outline_of = [](const char* identifier) {
    return crlf(std::string(identifier) + "\n" + outline_line + "\nEOD\n");
  };
  const auto point_of = [](const char* identifier) { return crlf(format_record_line(identifier, 38.5, 77.25) + "\n"); };
  struct Case {
    const char* what;
    std::string points;
    std::string outlines;
    std::string kept_points;
    std::string kept_outlines;
    std::string log;
  };
  const Case cases[] = {
      {"the last outline without its point record", point_of("10001") + point_of("10002"),
       outline_of("10001") + outline_of("10003"), point_of("10001") + point_of("10002"), outline_of("10001"),
       crlf("REPAIRED map1.SAF: UNFINISHED OUTLINE 10003 REMOVED (3 LINES)\n10003\n" + outline_line + "\nEOD\n")},
      {"the only outline, its point record cut", point_of("10001") + "10002 38 3", outline_of("10002"),
       point_of("10001"), "",
       crlf("REPAIRED map1.PNT: CUT LAST LINE REMOVED\n10002 38 3\n"
            "REPAIRED map1.SAF: UNFINISHED OUTLINE 10002 REMOVED (3 LINES)\n10002\n" + outline_line + "\nEOD\n")},
      {"an outline redone under its identifier after a point", point_of("10001") + point_of("10002") + point_of("10001"),
       outline_of("10001") + outline_of("10001"), point_of("10001") + point_of("10002") + point_of("10001"),
       outline_of("10001") + outline_of("10001"), ""},
      {"single points after the last outline", point_of("10001") + point_of("10002"), outline_of("10001"),
       point_of("10001") + point_of("10002"), outline_of("10001"), ""},
      {"an unpaired outline before others is no cut-off run's", point_of("10002"), outline_of("10009") + outline_of("10002"),
       point_of("10002"), outline_of("10009") + outline_of("10002"), ""},
      {"no point records, two outlines", "", outline_of("10001") + outline_of("10002"), "",
       outline_of("10001") + outline_of("10002"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir.file("map1.PNT"), c.points);
    write_file(dir.file("map1.SAF"), c.outlines);
    std::remove(dir.file("LPT1.LOG").c_str());
    open_both(false);
    textio::close_all_channels();
    EXPECT_EQ(read_file(dir.file("map1.PNT")), testing::closed_bytes(c.kept_points));
    EXPECT_EQ(read_file(dir.file("map1.SAF")), testing::closed_bytes(c.kept_outlines));
    EXPECT_EQ(testing::file_exists(dir.file("LPT1.LOG")) ? read_file(dir.file("LPT1.LOG")) : "", c.log);
  }
}

// The one table of the ways a record file's lines and bytes end: appending keeps every record and
// outline the readers read (removing only a torn tail, with its note), and the feature appended
// after them is read with them.
TEST_F(RecordFiles, appending_keeps_what_the_readers_read_whatever_the_line_and_byte_endings) {
  for (const testing::RecordFileCase& c : testing::record_file_cases()) {
    SCOPED_TRACE(c.what);
    write_file(dir.file("map1.PNT"), c.point_file);
    write_file(dir.file("map1.SAF"), c.outline_file);
    std::remove(dir.file("LPT1.LOG").c_str());
    open_both(false);
    write_test_feature("39999");
    textio::close_all_channels();
    const std::string log = testing::file_exists(dir.file("LPT1.LOG")) ? read_file(dir.file("LPT1.LOG")) : "";
    EXPECT_EQ(log.find("REPAIRED") != std::string::npos, c.damaged) << log;
    records::DiskBytes points(dir.file("map1.PNT")), outlines(dir.file("map1.SAF"));
    const testing::SheetReading read = testing::read_sheet(points, outlines);
    std::vector<std::string> expected_points = c.points, expected_outlines = c.outlines;
    expected_points.push_back("39999");
    expected_outlines.push_back("39999");
    EXPECT_EQ(read.points, expected_points);
    EXPECT_EQ(read.outlines, expected_outlines);
    EXPECT_TRUE(read.problems.empty()) << records::problem_text(read.problems[0]);
  }
}

// The kill sweep: a run of three features killed at each of its writes, before it or halfway
// through it (the host may split a write), then an append run that redoes the feature in progress
// under its identifier and adds two more. Every feature finished before the kill is there, and
// the outline plotmap finds for each identifier, the redone one's included, is the whole one.
TEST_F(RecordFiles, a_run_killed_at_any_write_hides_no_appended_feature) {
  const std::string vertex = std::string(outline_line).substr(5);  // as the field reader gives it
  const std::string redone_line = format_record_line(blank_identifier, 38.875, 77.625);
  const std::string redone = redone_line.substr(5);
  int hidden = 0;
  for (const bool halfway : {false, true}) {
    for (int kill_at = 1;; ++kill_at) {
      SCOPED_TRACE(std::string(halfway ? "halfway through" : "before") + " write " + std::to_string(kill_at));
      std::remove(dir.file("map1.PNT").c_str());
      std::remove(dir.file("map1.SAF").c_str());
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        int writes = 0;
        textio::SystemCalls calls = textio::host_system_calls();
        calls.write = [&writes, kill_at, halfway](int fd, const void* bytes, size_t size) -> ssize_t {
          if (++writes == kill_at) {
            if (halfway) [[maybe_unused]] ssize_t n = ::write(fd, bytes, size / 2);
            ::kill(::getpid(), SIGKILL);
          }
          return ::write(fd, bytes, size);
        };
        textio::ScopedSystemCalls killing(calls);
        open_both(true);
        for (const char* identifier : {"10001", "10002", "10003"}) write_test_feature(identifier);
        textio::close_all_channels();
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      const bool killed = WIFSIGNALED(status);

      // The run's features whose point record is whole: finished. The first other one was in
      // progress, and the operator redoes it under its identifier before going on.
      const std::string points = read_file(dir.file("map1.PNT"));
      std::vector<std::string> finished;
      std::string in_progress;
      for (const char* identifier : {"10001", "10002", "10003"}) {
        if (points.find(format_record_line(identifier, 38.5, 77.25) + "\r\n") != std::string::npos)
          finished.push_back(identifier);
        else if (in_progress.empty())
          in_progress = identifier;
      }
      // Two writes a feature (outline, point record); the one the kill struck, whole or half, is lost.
      EXPECT_EQ(static_cast<int>(finished.size()), killed ? std::min(3, (kill_at - 1) / 2) : 3);

      open_both(false);
      // The feature redone lies elsewhere on the sheet: its new outline is the one to draw.
      if (!in_progress.empty()) write_test_feature(in_progress, true, redone_line);
      write_test_feature("20001");
      write_test_feature("20002");
      textio::close_all_channels();
      const auto outlines = reachable_outlines("map1.SAF");
      std::vector<std::string> expected_whole = finished;
      for (const char* appended : {"20001", "20002"}) expected_whole.push_back(appended);
      // The outline plotmap draws for each identifier is the whole one: no fragment and no outline
      // of an unfinished feature stands first.
      const auto drawn = [&](const std::string& identifier) {
        const auto found = outlines.find(identifier);
        return found == outlines.end() ? std::vector<std::string>{} : found->second;
      };
      for (const std::string& identifier : expected_whole)
        if (drawn(identifier) != std::vector<std::string>{vertex, vertex}) ++hidden;
      if (!in_progress.empty() && drawn(in_progress) != std::vector<std::string>{redone, redone}) ++hidden;
      if (!killed) break;
    }
  }
  EXPECT_EQ(hidden, 0);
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
  open_both(true);
  textio::SystemCalls calls = textio::host_system_calls();
  calls.write = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  textio::ScopedSystemCalls full(calls);
  EXPECT_EQ(failure_of([] { write_test_feature("12345"); }), textio::failure_codes::disk_full);
}

}  // namespace
}  // namespace mapsheet::digitize
