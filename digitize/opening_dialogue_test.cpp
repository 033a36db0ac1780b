// The digitize program's opening, end to end: the real binary in a fresh directory, answers piped
// on standard input, the printer log in a file, and no tablet (the run ends at the tablet open,
// after the opening has done its work).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "digitize/test_sheet.h"
#include "testing/pty_driver.h"
#include "testing/temp_dir.h"
#include "testing/text_bytes.h"
#include "textio/text_file.h"

namespace mapsheet::digitize {
namespace {

using testing::closed_text;
using testing::ConsoleKind;
using testing::ConsoleSession;
using testing::file_exists;
using testing::ProgramLaunch;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

struct ProgramRun {
  int status;
  std::string screen;
};

ProgramRun run_digitize([[maybe_unused]] const TempDir& dir, [[maybe_unused]] const std::string& answers) {
#ifdef DIGITIZE_BIN
  ProgramLaunch launch;
  launch.argv = {DIGITIZE_BIN};
  launch.environment = {"MAPSHEET_LPT1=" + dir.file("printer.log"), "MAPSHEET_SOUND=none",
                        "MAPSHEET_COM2=" + dir.file("no-tablet-here")};
  launch.working_directory = dir.path();
  ConsoleSession session(launch, ConsoleKind::pipes);
  session.send(answers);
  session.close_input();
  const int status = session.wait_exit();
  return {status, session.screen()};
#else
  return {-1, ""};
#endif
}

class OpeningDialogue : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef DIGITIZE_BIN
    GTEST_SKIP() << "the digitize program is not built";
#endif
  }
  TempDir dir;
};

using test::typed_corners;
using test::typed_corners_file;
using test::typed_corners_log;

// What the program adds to the opening (whose answers prepare_sheet's tests go through): the
// screen through the real console, the files made under the base name as typed with capital
// extensions, the printer log through the real printer port.
TEST_F(OpeningDialogue, a_new_sheet_gets_its_three_files_and_printer_log) {
  const ProgramRun run = run_digitize(dir, "Sheet_7\nY\n" + typed_corners);
  EXPECT_NE(run.screen.find("ENTER FILENAME PORTION OF OUTPUT FILENAME: Sheet_7\n"
                            "IS THIS A NEW FILE? (Y/N): Y\n"
                            "ENTER LAT/LON OF NORTHWEST CORNER\n"
                            "DD,MM,SS,DDD,MM,SS\n"
                            "? 40,7,30,105,7,30\n"
                            "ENTER LAT/LON OF SOUTHWEST CORNER\n"),
            std::string::npos)
      << run.screen;
  EXPECT_EQ(read_file(dir.file("Sheet_7.PNT")), closed_text(""));
  EXPECT_EQ(read_file(dir.file("Sheet_7.SAF")), closed_text(""));
  EXPECT_EQ(read_file(dir.file("Sheet_7.DEF")), typed_corners_file);
  EXPECT_EQ(read_file(dir.file("printer.log")), typed_corners_log("Sheet_7"));
}

// The run goes on past the opening and ends at the tablet open: files opened for appending are
// closed with one end mark at the end of the earlier text, whichever way the corners came.
TEST_F(OpeningDialogue, a_second_run_appends_and_leaves_one_end_mark_at_the_new_end) {
  const std::string earlier_points = closed_text("1000140 03 45.000N105 03 45.000W\n");
  const std::string earlier_outlines = closed_text("10001\n     40 01 00.000N105 02 00.000W\nEOD\n");
  struct Case {
    const char* answer;
    bool corners_typed;
  };
  const Case cases[] = {{"N", false}, {"yes", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
    TempDir run_dir;
    write_file(run_dir.file("map1.PNT"), earlier_points);
    write_file(run_dir.file("map1.SAF"), earlier_outlines);
    write_file(run_dir.file("map1.DEF"), closed_text(" 38.5  77.25 \n 38  77.25 \n 38  77 \n 38.5  77 \n"));
    const ProgramRun run =
        run_digitize(run_dir, "map1\n" + std::string(c.answer) + "\n" + (c.corners_typed ? typed_corners : ""));
    for (const char* name : {"map1.PNT", "map1.SAF"}) {
      const std::string bytes = read_file(run_dir.file(name));
      EXPECT_EQ(std::count(bytes.begin(), bytes.end(), textio::end_mark), 1) << name;
    }
    EXPECT_EQ(read_file(run_dir.file("map1.PNT")), earlier_points);
    EXPECT_EQ(read_file(run_dir.file("map1.SAF")), earlier_outlines);
    EXPECT_EQ(read_file(run_dir.file("printer.log")), c.corners_typed ? typed_corners_log("map1") : "");
    EXPECT_EQ(run.screen.find("ENTER LAT/LON") != std::string::npos, c.corners_typed) << run.screen;
  }
}

TEST_F(OpeningDialogue, a_bad_base_name_ends_the_run_before_any_file_is_made) {
  const ProgramRun run = run_digitize(dir, "toolongname\nY\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find("Bad file number"), std::string::npos) << run.screen;
  EXPECT_FALSE(file_exists(dir.file("toolongname.PNT")));
  EXPECT_FALSE(file_exists(dir.file("toolongn.PNT")));
  EXPECT_EQ(read_file(dir.file("printer.log")), "");
}

}  // namespace
}  // namespace mapsheet::digitize
