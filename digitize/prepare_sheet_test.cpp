// The opening dialogue run as an operator meets it: answers typed on a real terminal or piped in,
// record files and the corner file on disk, the printer log in a file.

#include "digitize/prepare_sheet.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>

#include "digitize/record_files.h"
#include "digitize/test_sheet.h"
#include "testing/pty_driver.h"
#include "testing/temp_dir.h"
#include "testing/text_bytes.h"
#include "textio/channels.h"
#include "textio/number_text.h"
#include "textio/program.h"

namespace mapsheet::digitize {
namespace {

using testing::closed_text;
using testing::crlf;
using testing::ConsoleKind;
using testing::ConsoleSession;
using testing::file_exists;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Marks the point on the screen where the dialogue ends and the returned values begin. It is
// printed after prepare_sheet returns, so the tests also take its absence as proof that the run
// ended inside the opening.
constexpr std::string_view result_heading = "SHEET PREPARED";

// One finished run as the tests judge it. The corners stay at zero when the result heading never
// reached the screen, so check the status before comparing them.
struct SheetRun {
  int status;
  std::string screen;
  ControlCorners corners{};  // as prepare_sheet returned them (when it did)
};

// Runs prepare_sheet in a child in `dir` with the printer log going to `printer` (default: a file
// in the directory), then shows the returned corners on the screen for the test to read.
SheetRun run_prepare_sheet(const TempDir& dir, std::string_view input, ConsoleKind kind = ConsoleKind::pipes,
                           std::string printer = "") {
  // The default path depends on `dir`, so it cannot be a default argument; an empty string stands
  // for it.
  if (printer.empty()) printer = dir.file("printer.log");
  // The directory and the printer variable are set inside the child, so the test process keeps its
  // own and one case cannot disturb the next.
  ConsoleSession session(
      [&] {
        // Record file names are relative, so "map1" lands in the temporary directory only after
        // this change. Status 98 differs from the 0 and 1 the tests expect, which tells a broken
        // setup from a failed run.
        if (::chdir(dir.path().c_str()) != 0) return 98;
        ::setenv("MAPSHEET_LPT1", printer.c_str(), 1);
        // An untrapped failure in prepare_sheet skips the printing below and comes out as a
        // message on the screen and status 1.
        return textio::run_program([] {
          const PreparedSheet sheet = prepare_sheet();
          textio::put_line(textio::screen, {result_heading, std::string_view(sheet.base_name)});
          for (const geodesy::GeoPoint& corner : sheet.corners)
            textio::put_line(textio::screen, {corner.latitude, corner.longitude});
        });
      },
      kind);
  session.send(input);
  // With the pipe closed, a dialogue that asks for more than the test supplied meets the end of
  // its input instead of waiting forever.
  if (kind == ConsoleKind::pipes) session.close_input();
  // Braced initializers run from left to right, so the child has exited before the screen is
  // taken. Swapping the two could lose the last output.
  SheetRun run{session.wait_exit(), session.screen()};
  const std::size_t at = run.screen.find(result_heading);
  if (at != std::string::npos) {
    std::istringstream lines(run.screen.substr(at));
    std::string line;
    // The heading shares its line with the base name, so the whole line must be consumed before
    // numbers can be read.
    std::getline(lines, line);
    // The child printed one latitude and longitude pair a line in array order, so reading in the
    // same order restores NW, SW, SE, NE.
    for (geodesy::GeoPoint& corner : run.corners) {
      lines >> corner.latitude >> corner.longitude;
    }
  }
  return run;
}

using test::typed_corners;
using test::typed_corners_file;
const std::string typed_corners_log = test::typed_corners_log("map1");
// These corners differ from the typed ones in every value, so a test can tell a reload from
// typing.
const std::string earlier_corners_file = closed_text(" 38.5  77.25 \n 38  77.25 \n 38  77 \n 38.5  77 \n");
const std::string earlier_records = closed_text("1234538 30 00.000N077 15 00.000W\n");
// Ends with a whole "EOD" line on purpose. Opening for appending cuts anything after the last one
// and notes it on the printer log, which would spoil both the file and the log comparisons.
const std::string earlier_outlines = closed_text("12345\n     38 30 00.000N077 15 00.000W\nEOD\n");
constexpr ControlCorners earlier_corners{{{38.5, 77.25}, {38, 77.25}, {38, 77}, {38.5, 77}}};
// The typed entries in degrees: 40,7,30 is 40 + 7/60 + 30/3600 = 40.125, and 105,7,30 likewise
// gives 105.125.
constexpr ControlCorners typed_corner_values{{{40.125, 105.125}, {40, 105.125}, {40, 105}, {40.125, 105}}};

// Two decisions hang on one answer: "Y" alone empties the record files, and "N" alone reloads the
// corners. Anything else, such as "yes" or an empty line, appends to the records yet asks for the
// corners.
TEST(prepare_sheet, the_new_file_answer_decides_files_and_corners_separately) {
  struct Case {
    const char* answer;
    bool new_records;     // the record files start empty (else the earlier lines stay)
    bool typed_corners;   // corners typed in and saved (else reloaded from the corner file)
  };
  // The answer " n " counts as "N" although the fold accepts just the exact letter, so the
  // surrounding blanks must be gone before it.
  const Case cases[] = {
      {"Y", true, true},   {"y", true, true},   {"N", false, false}, {"n", false, false},
      {"yes", false, true}, {"", false, true},  {"NO", false, true}, {" n ", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
    TempDir dir;
    // All three files exist beforehand, so an emptied, kept or replaced file can be told apart in
    // every case.
    write_file(dir.file("map1.PNT"), earlier_records);
    write_file(dir.file("map1.SAF"), earlier_outlines);
    write_file(dir.file("map1.DEF"), earlier_corners_file);
    // The corner lines are supplied only where they should be asked for; a reload that asked
    // anyway would run out of input.
    const SheetRun run =
        run_prepare_sheet(dir, "map1\n" + std::string(c.answer) + "\n" + (c.typed_corners ? typed_corners : ""));
    EXPECT_EQ(run.status, 0) << run.screen;

    const std::string records = c.new_records ? closed_text("") : earlier_records;
    EXPECT_EQ(read_file(dir.file("map1.PNT")), records);
    EXPECT_EQ(read_file(dir.file("map1.SAF")), c.new_records ? closed_text("") : earlier_outlines);
    // Typing replaces the earlier corner file even when the answer kept the earlier records.
    EXPECT_EQ(read_file(dir.file("map1.DEF")), c.typed_corners ? typed_corners_file : earlier_corners_file);
    // A reload logs nothing, not even the file name line. The exact match also shows that
    // appending to whole files adds no repair note.
    EXPECT_EQ(read_file(dir.file("printer.log")), c.typed_corners ? typed_corners_log : "");
    EXPECT_EQ(run.screen.find("ENTER LAT/LON") != std::string::npos, c.typed_corners) << run.screen;
    const ControlCorners& expected = c.typed_corners ? typed_corner_values : earlier_corners;
    for (int i = 0; i < corner_count; ++i) {
      EXPECT_DOUBLE_EQ(run.corners[i].latitude, expected[i].latitude) << i << run.screen;
      EXPECT_DOUBLE_EQ(run.corners[i].longitude, expected[i].longitude) << i;
    }
  }
}

// Minutes and seconds are added with their own signs and without a limit of 60: 10,75,0 is 11.25,
// 11,-30,0 is 10.5, 0,0,41400 is 41400/3600 = 11.5 and 0,4605,0 is 4605/60 = 76.75.
TEST(prepare_sheet, corners_take_any_minutes_and_seconds_and_keep_each_sign) {
  TempDir dir;
  const SheetRun run = run_prepare_sheet(dir,
                                         "map1\nY\n"
                                         "10,75,0,77,0,90\n"
                                         "11,-30,0,77,0,0\n"
                                         "10.5,0,0,76.75,0,0\n"
                                         "0,0,41400,0,4605,0\n");
  ASSERT_EQ(run.status, 0) << run.screen;
  const double expected[corner_count][2] = {{11.25, 77.025}, {10.5, 77}, {10.5, 76.75}, {11.5, 76.75}};
  for (int i = 0; i < corner_count; ++i) {
    // A value such as 77.025 has no exact binary form, so the sum and its trip through screen text
    // may differ in the last digits.
    EXPECT_NEAR(run.corners[i].latitude, expected[i][0], 1e-12) << i;
    EXPECT_NEAR(run.corners[i].longitude, expected[i][1], 1e-12) << i;
  }
  // The log keeps the six numbers of an entry as typed, not the degrees worked out from them.
  EXPECT_EQ(read_file(dir.file("printer.log")), crlf("FILENAME = map1\n"
                                                     "NORTHWEST CORNER LAT/LON =  10   75   0   77   0   90 \n"
                                                     "SOUTHWEST CORNER LAT/LON =  11  -30   0   77   0   0 \n"
                                                     "SOUTHEAST CORNER LAT/LON =  10.5   0   0   76.75   0   0 \n"
                                                     "NORTHEAST CORNER LAT/LON =  0   0   41400   0   4605   0 \n"));
}

TEST(prepare_sheet, a_long_corner_line_wraps_at_the_eightieth_printer_column) {
  TempDir dir;
  // Only the first corner line is swapped for a long one. It comes to about 41.015 north and
  // 105.167 west, which still fits the three usual corners that follow.
  const SheetRun run = run_prepare_sheet(dir,
                                         "map1\nY\n"
                                         "40.123456789,53.123456789,23.123456789,105.123456789,2.5,7.25\n" +
                                             typed_corners.substr(typed_corners.find('\n') + 1));
  ASSERT_EQ(run.status, 0) << run.screen;
  // The heading takes 27 columns and three numbers of 14, each with a separating blank, bring the
  // line to 72. The fourth needs 15 more. The separator before it stays behind, hence the two
  // blanks at the end of the first line.
  const std::string log = read_file(dir.file("printer.log"));
  // The fourth number would end in column 87: it starts a line of its own.
  EXPECT_EQ(log.substr(0, log.find("SOUTHWEST")),
            crlf("FILENAME = map1\n"
                 "NORTHWEST CORNER LAT/LON =  40.123456789   53.123456789   23.123456789  \n"
                 " 105.123456789   2.5   7.25 \n"));
}

// A corner no sheet can have is refused at once, naming the corner and the rule, and asked for
// again; the refused entry reaches neither the printer log nor the corner file.
TEST(prepare_sheet, refuses_an_implausible_corner_and_asks_for_it_again) {
  struct Case {
    const char* what;
    int corner;  // the one typed wrong, in the order NW, SW, SE, NE
    const char* wrong_entry;
    const char* refusal;
  };
  // The pair rules compare degrees west, so a larger longitude lies further west: 105,15,0 is
  // 105.25, west of 105.125. Equality is refused too, as 40,7,30 for SW equals the latitude of NW.
  // A longitude of 95 passes the east rule but lies 10.125 degrees from NW, over the limit of 6.
  const Case cases[] = {
      {"west longitude with a minus sign", northwest, "40,7,30,-105,7,30",
       "NORTHWEST CORNER REFUSED: A WEST LONGITUDE IS TYPED WITHOUT A MINUS SIGN"},
      {"-77 as the longitude", southeast, "40,0,0,-77,0,0",
       "SOUTHEAST CORNER REFUSED: A WEST LONGITUDE IS TYPED WITHOUT A MINUS SIGN"},
      {"latitude 95", northwest, "95,0,0,105,7,30", "NORTHWEST CORNER REFUSED: LATITUDE MUST BE 0 TO 90 DEGREES NORTH"},
      {"a southern latitude", southwest, "-40,0,0,105,7,30", "SOUTHWEST CORNER REFUSED: LATITUDE MUST BE 0 TO 90 DEGREES NORTH"},
      {"longitude beyond 180", northeast, "40,7,30,185,0,0",
       "NORTHEAST CORNER REFUSED: LONGITUDE MUST BE 0 TO 180 DEGREES WEST"},
      {"SW typed as NE", southwest, "40,7,30,105,0,0",
       "SOUTHWEST CORNER REFUSED: IT MUST LIE SOUTH OF THE NORTHWEST CORNER"},
      {"SE west of SW", southeast, "40,0,0,105,15,0", "SOUTHEAST CORNER REFUSED: IT MUST LIE EAST OF THE NORTHWEST CORNER"},
      {"NE south of SW", northeast, "39,0,0,105,0,0", "NORTHEAST CORNER REFUSED: IT MUST LIE NORTH OF THE SOUTHWEST CORNER"},
      {"NE west of NW", northeast, "40,7,30,105,10,0", "NORTHEAST CORNER REFUSED: IT MUST LIE EAST OF THE NORTHWEST CORNER"},
      {"a degree typed wrong", northeast, "40,7,30,95,0,0",
       "NORTHEAST CORNER REFUSED: MORE THAN 6 DEGREES FROM THE NORTHWEST CORNER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines;
    std::istringstream typed(typed_corners);
    for (std::string line; std::getline(typed, line);) lines.push_back(line + "\n");
    // The wrong entry goes in just before the right one for the same corner, so the repeated
    // request is answered by the right one and the later corners stay in step.
    lines.insert(lines.begin() + c.corner, std::string(c.wrong_entry) + "\n");
    std::string answers = "map1\nY\n";
    for (const std::string& line : lines) answers += line;
    TempDir dir;
    const SheetRun run = run_prepare_sheet(dir, answers);
    ASSERT_EQ(run.status, 0) << run.screen;
    const std::string request = "ENTER LAT/LON OF " + std::string(corner_names[c.corner]) + " CORNER\n";
    const std::size_t refused = run.screen.find(std::string(c.refusal) + "\n");
    ASSERT_NE(refused, std::string::npos) << run.screen;
    // The search starts at the refusal, because the first request for this corner has the same
    // text and would match otherwise.
    EXPECT_NE(run.screen.find(request + "DD,MM,SS,DDD,MM,SS\n? ", refused), std::string::npos) << run.screen;
    // A rule about two corners (the refusal ends with the earlier one's name) also tells how to
    // type that one again; a rule about the corner alone does not.
    const std::string refusal = c.refusal;
    std::string hint = "WAS TYPED WRONG, PRESS CTRL-C AND RUN DIGITIZE AGAIN\n";
    // Cuts the earlier corner's name out of the refusal: "... SOUTH OF THE NORTHWEST CORNER"
    // yields " THE NORTHWEST CORNER", so the expected line reads "IF THE NORTHWEST CORNER WAS
    // TYPED WRONG, ...".
    if (refusal.ends_with(" CORNER")) hint = refusal.substr(refusal.rfind(" THE ")) + " " + hint;
    EXPECT_EQ(run.screen.find(refusal + "\nIF" + hint, refused) != std::string::npos, refusal.ends_with(" CORNER"))
        << run.screen;
    // For a rule about one corner the hint still lacks a name here, so this shows that no such
    // advice appears for any corner.
    EXPECT_EQ(run.screen.find(hint) != std::string::npos, refusal.ends_with(" CORNER")) << run.screen;
    for (int i = 0; i < corner_count; ++i) {
      EXPECT_DOUBLE_EQ(run.corners[i].latitude, typed_corner_values[i].latitude) << i;
      EXPECT_DOUBLE_EQ(run.corners[i].longitude, typed_corner_values[i].longitude) << i;
    }
    EXPECT_EQ(read_file(dir.file("printer.log")), typed_corners_log);
    EXPECT_EQ(read_file(dir.file("map1.DEF")), typed_corners_file);
  }
}

// A reloaded corner file that no sheet can have ends the run at once, before any tablet.
TEST(prepare_sheet, ends_the_run_on_an_implausible_corner_file) {
  TempDir dir;
  // The latitudes are good and the longitudes carry minus signs, so the sign rule stops the run at
  // the first corner. There is nobody to ask again, so the refusal becomes a failure.
  write_file(dir.file("map1.DEF"), closed_text(" 38.5 -77.25 \n 38 -77.25 \n 38 -77 \n 38.5 -77 \n"));
  const SheetRun run = run_prepare_sheet(dir, "map1\nN\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find("Illegal function call in reading the corner file\n"
                            "NORTHWEST CORNER REFUSED: A WEST LONGITUDE IS TYPED WITHOUT A MINUS SIGN\n\n"),
            std::string::npos)
      << run.screen;
  EXPECT_EQ(run.screen.find(result_heading), std::string::npos);
}

TEST(prepare_sheet, shows_the_dialogue_on_a_terminal_and_asks_again_after_a_bad_entry) {
  TempDir dir;
  // Output through a terminal has CR LF line ends.
  ConsoleSession session(
      [&] {
        if (::chdir(dir.path().c_str()) != 0) return 98;
        ::setenv("MAPSHEET_LPT1", dir.file("printer.log").c_str(), 1);
        return textio::run_program([] { prepare_sheet(); });
      },
      ConsoleKind::terminal);
  ASSERT_TRUE(session.wait_for("ENTER FILENAME PORTION OF OUTPUT FILENAME: "));
  session.send("map1\r");
  ASSERT_TRUE(session.wait_for("IS THIS A NEW FILE? (Y/N): "));
  session.send("y\r");
  ASSERT_TRUE(session.wait_for("ENTER LAT/LON OF NORTHWEST CORNER\r\nDD,MM,SS,DDD,MM,SS\r\n? "));
  session.send("40,7,30\r");  // three numbers where six are asked
  // After too few numbers just the "? " returns, without the heading, and the whole entry is typed
  // again, not the missing three numbers.
  ASSERT_TRUE(session.wait_for("?Redo from start\r\n? "));
  session.send("40,7,30,105,7,30\r");
  const std::pair<const char*, const char*> later_corners[] = {
      {"SOUTHWEST", "40,0,0,105,7,30\r"}, {"SOUTHEAST", "40,0,0,105,0,0\r"}, {"NORTHEAST", "40,7,30,105,0,0\r"}};
  for (const auto& [corner, entry] : later_corners) {
    ASSERT_TRUE(session.wait_for(std::string("ENTER LAT/LON OF ") + corner + " CORNER\r\nDD,MM,SS,DDD,MM,SS\r\n? "));
    session.send(entry);
  }
  EXPECT_EQ(session.wait_exit(), 0) << session.screen();
  // The short entry left no trace: the log and the corner file match a run without mistakes.
  EXPECT_EQ(read_file(dir.file("printer.log")), typed_corners_log);
  EXPECT_EQ(read_file(dir.file("map1.DEF")), typed_corners_file);
  EXPECT_EQ(session.screen().find("FILENAME = "), std::string::npos) << "the printer log stays off the screen";
}

TEST(prepare_sheet, failures_end_the_run_with_their_report) {
  struct Case {
    const char* what;
    std::string input;
    bool corner_file_exists;
    std::string corner_file;
    std::string printer;     // empty: a file in the directory
    const char* message;
    bool records_exist;      // the point and outline files were created (empty)
  };
  // The cases follow the order of the opening. A bad base name fails before any record file is
  // made, while a missing or short corner file and a printer failure come after both files were
  // opened. Writes to /dev/full fail for lack of space, which is reported as a printer out of
  // paper.
  const Case cases[] = {
      {"empty base name", "\nY\n", false, "", "", "Bad file number", false},
      {"base name of nine characters", "abcdefghi\nY\n", false, "", "", "Bad file number", false},
      {"device as base name", "LPT1:\nY\n", false, "", "", "Bad file number", false},
      {"N without a corner file", "map1\nN\n", false, "", "", "File not found", true},
      {"short corner file", "map1\nN\n", true, closed_text(" 1  2 \n 3  4 \n 5  6 \n"), "", "Input past end", true},
      {"no printer port", "map1\nY\n" + typed_corners, false, "", "/nonexistent-dir/lpt1", "Device Unavailable", true},
      {"printer out of paper", "map1\nY\n" + typed_corners, false, "", "/dev/full", "Out of Paper", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // A missing corner file and a short one must give different messages, so nothing is written
    // for the missing one.
    if (c.corner_file_exists) write_file(dir.file("map1.DEF"), c.corner_file);
    const SheetRun run = run_prepare_sheet(dir, c.input, ConsoleKind::pipes, c.printer);
    EXPECT_EQ(run.status, 1) << run.screen;
    EXPECT_NE(run.screen.find(c.message), std::string::npos) << run.screen;
    EXPECT_EQ(run.screen.find(result_heading), std::string::npos) << run.screen;
    EXPECT_EQ(file_exists(dir.file("map1.PNT")), c.records_exist);
    EXPECT_EQ(file_exists(dir.file("map1.SAF")), c.records_exist);
    if (c.records_exist) {
      // The files left behind are properly closed empty files, so a later run can append to them.
      EXPECT_EQ(read_file(dir.file("map1.PNT")), closed_text(""));
      EXPECT_EQ(read_file(dir.file("map1.SAF")), closed_text(""));
    }
  }
}

}  // namespace
}  // namespace mapsheet::digitize
