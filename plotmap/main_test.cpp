// plotmap end to end: the real program in batch mode in a fresh directory per run, its answers file
// and record files on disk, the whole plot file compared with the expected one in testdata/.
// Expected plots are readable: LF line ends, <ESC> and <BS> for the control characters; the
// answers files (.ans) are stored with LF and written for the run with CR LF, as every text file
// of the system has.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/pty_driver.h"
#include "testing/temp_dir.h"
#include "testing/unprivileged_user.h"
#include "testing/text_bytes.h"

namespace mapsheet::plotmap {
namespace {

using testing::ConsoleKind;
using testing::ConsoleSession;
using testing::ProgramLaunch;
using testing::TempDir;

const std::string testdata = PLOTMAP_TESTDATA;
constexpr std::string_view clear_sequence = "\x1b[H\x1b[2J";

// Built into a new string rather than with std::string::replace, which GCC 12 misreads as an
// overlapping copy (-Wrestrict) once inlined.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
    result.append(text.substr(start, at - start)).append(to);
    start = at + from.size();
  }
  result.append(text.substr(start));
  return result;
}

// An expected plot (testdata/<name>.plt) as the bytes of the plot file: control characters put
// back, CR LF line ends, the end mark and zeros to the end of the last 128-byte block.
std::string expected_plot_file(const std::string& name) {
  const std::string readable = testing::read_file(testdata + "/" + name + ".plt");
  return testing::closed_text(replace_all(replace_all(readable, "<ESC>", "\x1b"), "<BS>", "\b"));
}

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// An expected plotter stream (testdata/<name>.plt): control characters put back, CR line ends,
// no end mark.
std::string expected_plotter_stream(const std::string& name) {
  const std::string readable = testing::read_file(testdata + "/" + name + ".plt");
  return replace_all(replace_all(replace_all(readable, "<ESC>", "\x1b"), "<BS>", "\b"), "\n", "\r");
}

// A run directory: the answers file of testdata/<answers>.ans as ANSWERS.TXT and empty record
// files POINTS.TXT and AREAS.TXT.
struct RunDirectory {
  explicit RunDirectory(const std::string& answers) {
    testing::write_file(dir.file("ANSWERS.TXT"), testing::crlf(testing::read_file(testdata + "/" + answers + ".ans")));
    testing::write_file(dir.file("POINTS.TXT"), "");
    testing::write_file(dir.file("AREAS.TXT"), "");
  }
  ProgramLaunch launch(std::vector<std::string> environment = {}) const {
    return {{PLOTMAP_PROGRAM}, std::move(environment), dir.path()};
  }
  std::string plot() const { return testing::read_file(dir.file("PLOT.PLT")); }
  TempDir dir;
};

// Standard input a pipe: "Y" and the answers file name, then the end of input.
struct BatchRun {
  int status;
  std::string screen;
};
BatchRun run_batch(const RunDirectory& run, std::vector<std::string> environment = {}) {
  ConsoleSession session(run.launch(std::move(environment)), ConsoleKind::pipes);
  session.send("Y\nANSWERS.TXT\n");
  session.close_input();
  const int status = session.wait_exit();
  return {status, session.screen()};
}

TEST(plotmap, batch_plots_match_the_expected_plot_files) {
  struct Case {
    const char* answers;
    const char* plot;
    const char* what;
  } cases[] = {
      {"one_tick", "one_tick", "no records, an interval larger than the area: one tick at the SE corner"},
      {"one_tick_rotated", "one_tick_rotated", "the same rotated: only the RO 90; line differs"},
      {"quoted_rotation", "one_tick_rotated", "a quoted answer loses its outer blanks: \" Y \" rotates"},
      {"ticks_2_30", "ticks_2_30", "30 00 00 to 30 07 30 every 2 30: 4 rows of 4"},
      {"ticks_5_minutes", "ticks_5_minutes", "30 00 to 30 15 every 5 minutes: 3 rows of 2"},
      {"window_10_by_8", "window_10_by_8", "a 10 by 8 inch map in a plot file"},
      {"zero_interval", "one_tick", "a zero interval: one tick at the SE corner, no endless loop"},
      {"swapped_limits", "swapped_limits", "swapped limits: a window and no tick marks"},
      {"three_file_sets", "three_file_sets", "a changed parameter block, then a kept one"},
  };
  for (const Case& c : cases) {
    RunDirectory run(c.answers);
    const BatchRun result = run_batch(run);
    EXPECT_EQ(result.status, 0) << c.what << "\n" << result.screen;
    EXPECT_EQ(run.plot(), expected_plot_file(c.plot)) << c.what;
  }
}

// An answers file written by a Unix editor (LF alone ends its lines, no end mark) reads as its CR LF
// copy. A file with CR LF lines keeps the field rules for a stray LF in it: dropped from a text,
// passed over in a number, so that the answers below are those of one_tick.
TEST(plotmap, answers_with_lf_line_ends_read_as_their_cr_lf_copies) {
  for (const char* name : {"one_tick", "three_file_sets"}) {
    RunDirectory run(name);
    testing::write_file(run.dir.file("ANSWERS.TXT"), testing::read_file(testdata + "/" + name + ".ans"));
    const BatchRun result = run_batch(run);
    EXPECT_EQ(result.status, 0) << name << "\n" << result.screen;
    EXPECT_EQ(run.plot(), expected_plot_file(name)) << name;
  }
  RunDirectory run("one_tick");
  const std::string answers = testing::crlf(testing::read_file(testdata + "/one_tick.ans"));
  testing::write_file(run.dir.file("ANSWERS.TXT"),
                      replace_all(replace_all(answers, "30,7,30", "30,7\n,30"), "PLOT.PLT", "PLOT\n.PLT"));
  const BatchRun result = run_batch(run);
  EXPECT_EQ(result.status, 0) << result.screen;
  EXPECT_EQ(run.plot(), expected_plot_file("one_tick"));
}

// The online plotter is the plotter simulator on a pseudo-terminal: it answers the buffer-size
// request and records the stream.
TEST(plotmap, online_plotter_gets_its_set_up_and_cr_line_ends) {
  RunDirectory run("online_10_by_8");
  ConsoleSession plotter(ProgramLaunch{{PLOTTER_SIM_PROGRAM, "PLOTTER.REC"}, {}, run.dir.path()}, ConsoleKind::pipes);
  ASSERT_TRUE(plotter.wait_for("\n"));
  const std::string terminal = plotter.output().substr(0, plotter.output().find('\n'));
  const BatchRun result = run_batch(run, {"MAPSHEET_COM1=" + terminal});
  EXPECT_EQ(result.status, 0) << result.screen;
  EXPECT_EQ(plotter.wait_exit(), 0);
  EXPECT_EQ(testing::read_file(run.dir.file("PLOTTER.REC")), expected_plotter_stream("online_10_by_8"));
  EXPECT_FALSE(testing::file_exists(run.dir.file("PLOT.PLT")));
}

TEST(plotmap, batch_console_shows_only_the_map_size_line) {
  RunDirectory run("three_file_sets");
  const BatchRun result = run_batch(run);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.screen,
            "BATCH (Y/N)? Y\n"
            "ENTER FILENAME: ANSWERS.TXT\n"
            "MAP SIZE = X,Y  19.77720592274638  22.73164654565852 \n"
            "\n");
}

TEST(plotmap, lower_case_y_is_batch_and_anything_else_asks_on_the_console) {
  RunDirectory run("one_tick");
  ConsoleSession session(run.launch(), ConsoleKind::pipes);
  session.send("y\nANSWERS.TXT\n");
  session.close_input();
  EXPECT_EQ(session.wait_exit(), 0);
  EXPECT_EQ(run.plot(), expected_plot_file("one_tick"));

  // Typed answers: every prompt exactly as it stands, a line that does not fit asked again.
  RunDirectory typed("one_tick");
  ConsoleSession interactive(typed.launch(), ConsoleKind::pipes);
  interactive.send("YES\n30,0\n" + testing::read_file(testdata + "/one_tick.ans"));
  interactive.close_input();
  EXPECT_EQ(interactive.wait_exit(), 0);
  EXPECT_EQ(typed.plot(), expected_plot_file("one_tick"));
  EXPECT_EQ(interactive.screen(),
            "BATCH (Y/N)? YES\n"
            "MINIMUM LATITUDE OF PLOT AREA (DD,MM,SS)= 30,0\n"
            "?Redo from start\n"
            "MINIMUM LATITUDE OF PLOT AREA (DD,MM,SS)= 30,0,0\n"
            "MAXIMUM LATITUDE OF PLOT AREA (DD,MM,SS)= 30,7,30\n"
            "MINIMUM LONGITUDE OF PLOT AREA (DD,MM,SS)= 105,0,0\n"
            "MAXIMUM LONGITUDE OF PLOT AREA (DD,MM,SS)= 105,7,30\n"
            "ENTER MAP SCALE DESIRED ON PLOT(X,Y): 24000,24000\n"
            "ENTER TICK MARK INTERVAL(DD,MM,SS)? 1,0,0\n"
            "MAP SIZE = X,Y  19.77720592274638  22.73164654565852 \n"
            "SEND OUTPUT TO ONLINE PLOTTER (Y/N)?N\n"
            "ENTER DISK FILENAME: PLOT.PLT\n"
            "ROTATE (Y/N)? N\n"
            "ENTER WIDTH,HEIGHT FOR LABEL CHARACTERS: .2,.3\n"
            "ENTER SIZE OF SYMBOL: 25\n"
            "ENTER FILENAME OF POINT RECORDS: POINTS.TXT\n"
            "ENTER FILENAME OF AREA RECORDS : AREAS.TXT\n"
            "DO YOU WANT AREA OUTLINES? (Y/N) N\n"
            "DO YOU WANT TO POST WF NUMBERS? (Y/N) N\n"
            "ENTER PEN #,LINE TYPE CODE,SYMBOL CODE: 2,0,1\n"
            "POST ANOTHER FILE ON SAME PLOT?(Y/N): N\n"
            "\n");
}

TEST(plotmap, untrapped_failures_end_the_run_with_their_report) {
  struct Case {
    const char* what;
    std::optional<std::string> answers;  // none: there is no answers file
    std::string report;
    bool plot_file_made;
    std::vector<std::string> environment = {};
  } cases[] = {
      {"no answers file", std::nullopt, "File not found in ENTER FILENAME\n", false},
      {"no plotter port", "30,0,0\n30,7,30\n105,0,0\n105,7,30\n24000,24000\n1,0,0\nY\n",
       "Device Unavailable in online plotter set-up\n"
       "plotter port /nonexistent/ttyS0 (MAPSHEET_COM1): No such file or directory\n",
       false, {"MAPSHEET_COM1=/nonexistent/ttyS0"}},
      {"a zero scale", "30,0,0\n30,7,30\n105,0,0\n105,7,30\n0,24000\n1,0,0\n", "Division by zero in plot geometry\n",
       false},
      {"answers run out at the rotation question",
       "30,0,0\n30,7,30\n105,0,0\n105,7,30\n24000,24000\n1,0,0\nN\nPLOT.PLT\n",
       "Input past end in ROTATE (Y/N)\n", true},
      {"a plot file name that cannot be made", "30,0,0\n30,7,30\n105,0,0\n105,7,30\n24000,24000\n1,0,0\nN\n.PLT\n",
       "Bad file number in plot file set-up\n", false},
      {"a plot file named as the answers file, which it would replace while it is read",
       "30,0,0\n30,7,30\n105,0,0\n105,7,30\n24000,24000\n1,0,0\nN\nanswers.txt\n",
       "File already open in plot file set-up\n", false},
  };
  for (const Case& c : cases) {
    RunDirectory run("one_tick");
    if (c.answers)
      testing::write_file(run.dir.file("ANSWERS.TXT"), testing::crlf(*c.answers));
    else
      std::filesystem::remove(run.dir.file("ANSWERS.TXT"));
    const BatchRun result = run_batch(run, c.environment);
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_NE(result.screen.find(c.report), std::string::npos) << c.what << "\n" << result.screen;
    EXPECT_EQ(testing::file_exists(run.dir.file("PLOT.PLT")), c.plot_file_made) << c.what;
    if (c.answers) {
      EXPECT_EQ(testing::read_file(run.dir.file("ANSWERS.TXT")), testing::crlf(*c.answers)) << c.what;
    }
  }
}

// A plotter port named in the settings that cannot be opened is told before the first question, so
// the operator need not answer them all to find out; a plot file is made all the same.
TEST(plotmap, a_named_plotter_port_that_cannot_open_is_told_at_the_start) {
  RunDirectory run("one_tick");
  const BatchRun result = run_batch(run, {"MAPSHEET_COM1=/nonexistent/ttyS0"});
  EXPECT_EQ(result.status, 0) << result.screen;
  EXPECT_TRUE(result.screen.starts_with("plotter port /nonexistent/ttyS0 (MAPSHEET_COM1): No such file or directory\n"))
      << result.screen;
  EXPECT_TRUE(testing::file_exists(run.dir.file("PLOT.PLT")));
}

// A plotter port the user may not open: the group to join follows the port's line, at the start and
// after the report of the online plotter's set-up.
TEST(plotmap, a_plotter_port_refused_by_its_permissions_names_the_group_to_join) {
  const testing::UnprivilegedCommand command = testing::as_unprivileged_user({PLOTMAP_PROGRAM});
  if (command.argv.empty()) GTEST_SKIP() << command.why_not;
  RunDirectory run("one_tick");
  testing::write_file(run.dir.file("ANSWERS.TXT"),
                      testing::crlf("30,0,0\n30,7,30\n105,0,0\n105,7,30\n24000,24000\n1,0,0\nY\n"));
  testing::make_group_only_device(run.dir.file("ttyS9"), run.dir.path());
  ConsoleSession session(ProgramLaunch{command.argv, {"MAPSHEET_COM1=" + run.dir.file("ttyS9")}, run.dir.path()},
                         ConsoleKind::pipes);
  session.send("Y\nANSWERS.TXT\n");
  session.close_input();
  EXPECT_EQ(session.wait_exit(), 1);
  const std::string problem = "plotter port " + run.dir.file("ttyS9") +
                              " (MAPSHEET_COM1): Permission denied\n"
                              "join the dialout group: sudo usermod -aG dialout $USER, then log in again\n";
  EXPECT_TRUE(session.screen().starts_with(problem + "BATCH (Y/N)? ")) << session.screen();
  EXPECT_NE(session.screen().find("Device Unavailable in online plotter set-up\n" + problem + "\n"), std::string::npos)
      << session.screen();
}

// Standard input not a terminal: the key after a trap message is its next byte, and input that
// has ended gives none, which ends the run with "*End of input*" (status 3).
TEST(plotmap, the_key_after_a_trap_is_a_byte_of_standard_input) {
  struct Case {
    const char* keys;
    int status;
  } cases[] = {{"k", 0}, {"", 3}};
  for (const Case& c : cases) {
    RunDirectory run("one_tick");
    testing::write_file(run.dir.file("ANSWERS.TXT"),
                        testing::crlf("30,0,0\n30,7,30\n105,0,0\n105,7,30\n24000,24000\n1,0,0\nN\nPLOT.PLT\nN\n"
                                      ".2,.3\n25\nMISSING.TXT\nPOINTS.TXT\nAREAS.TXT\nN\nN\n2,0,1\nN\n"));
    ConsoleSession session(run.launch(), ConsoleKind::pipes);
    session.send(std::string("Y\nANSWERS.TXT\n") + c.keys);
    session.close_input();
    EXPECT_EQ(session.wait_exit(), c.status) << session.screen();
    EXPECT_NE(session.screen().find("FILE DOES NOT EXIST\nHIT ANY KEY TO RESTART\n"), std::string::npos)
        << session.screen();
    if (c.status == 0) EXPECT_EQ(run.plot(), expected_plot_file("one_tick"));
    else EXPECT_NE(session.screen().find("HIT ANY KEY TO RESTART\n*End of input*\n"), std::string::npos) << session.screen();
  }
}

// A record whose position does not fit the plotter's 16 bits fails under the point-record trap:
// its code is shown and the file set ends there, so the good record after it is not drawn. The run
// still ends normally, with the status that tells a script a file set was cut short.
TEST(plotmap, a_failure_while_posting_ends_the_file_set) {
  RunDirectory run("one_tick");
  testing::write_file(run.dir.file("POINTS.TXT"), testing::crlf("12345 45 00 00.000  105 00 00.000\n"
                                                                "12346 30 00 00.000  105 00 00.000\n"));
  ConsoleSession session(run.launch(), ConsoleKind::pipes);
  session.send("Y\nANSWERS.TXT\nk");
  session.close_input();
  EXPECT_EQ(session.wait_exit(), 4) << session.screen();
  EXPECT_NE(session.screen().find("ERROR CODE= 6 \nHIT ANY KEY TO RESTART\n"), std::string::npos) << session.screen();
  EXPECT_EQ(run.plot(), expected_plot_file("one_tick"));
}

// The traps with a terminal for a console: the answers come from the file, the key from the
// keyboard, and a cleared screen shows as the terminal's clear sequence.
TEST(plotmap, record_file_traps_show_their_message_and_ask_again) {
  struct Case {
    const char* what;
    std::vector<std::string> file_names;  // the point- and area-record file answers, retries included
    std::string message;
    int keys;             // the key is typed once the restart line shows, so its echo may follow it
    std::size_t clears;  // the program start, the point-record question, and each retry of it
    int status;
  } cases[] = {
      {"a missing point-record file takes the next answer as its name",
       {"MISSING.TXT", "POINTS.TXT", "AREAS.TXT"}, "FILE DOES NOT EXIST\r\nHIT ANY KEY TO RESTART", 1, 3, 0},
      {"a missing area-record file asks for its name again without clearing",
       {"POINTS.TXT", "MISSING.TXT", "AREAS.TXT"}, "FILE DOES NOT EXIST\r\nHIT ANY KEY TO RESTART", 1, 2, 0},
      {"a bad point-record file name", {"TOOLONGNAME.TXT", "POINTS.TXT", "AREAS.TXT"},
       "ERROR CODE= 52 \r\nHIT ANY KEY TO RESTART", 1, 3, 0},
      {"a bad area-record file name", {"POINTS.TXT", "A:B:C", "AREAS.TXT"},
       "ERROR CODE= 52 \r\nHIT ANY KEY TO RESTART", 1, 2, 0},
      {"the keyboard as the point-record file", {"KYBD:", "POINTS.TXT", "AREAS.TXT"},
       "ERROR CODE= 52 \r\nHIT ANY KEY TO RESTART", 1, 3, 0},
      {"the screen as the area-record file", {"POINTS.TXT", "SCRN:", "AREAS.TXT"},
       "ERROR CODE= 52 \r\nHIT ANY KEY TO RESTART", 1, 2, 0},
      {"a printer as the point-record file", {"LPT1:", "POINTS.TXT", "AREAS.TXT"},
       "ERROR CODE= 52 \r\nHIT ANY KEY TO RESTART", 1, 3, 0},
      {"the answers run out while the point-record file name is asked again", {"MISSING.TXT"},
       "FILE DOES NOT EXIST\r\nHIT ANY KEY TO RESTART", 1, 3, 1},
  };
  for (const Case& c : cases) {
    RunDirectory run("one_tick");
    std::string answers = "30,0,0\n30,7,30\n105,0,0\n105,7,30\n24000,24000\n1,0,0\nN\nPLOT.PLT\nN\n.2,.3\n25\n";
    for (const std::string& name : c.file_names) answers += name + "\n";
    if (c.status == 0) answers += "N\nN\n2,0,1\nN\n";
    testing::write_file(run.dir.file("ANSWERS.TXT"), testing::crlf(answers));

    ConsoleSession session(run.launch(), ConsoleKind::terminal);
    ASSERT_TRUE(session.wait_for("BATCH (Y/N)? ")) << c.what;
    session.send("Y\r");
    ASSERT_TRUE(session.wait_for("ENTER FILENAME: ")) << c.what;
    session.send("ANSWERS.TXT\r");
    for (int key = 0; key < c.keys; ++key) {
      ASSERT_TRUE(session.wait_for("HIT ANY KEY TO RESTART")) << c.what << "\n" << session.output();
      session.send("k");
    }
    EXPECT_EQ(session.wait_exit(), c.status) << c.what << "\n" << session.output();
    EXPECT_NE(session.output().find(c.message), std::string::npos) << c.what << "\n" << session.output();
    EXPECT_EQ(count_of(session.output(), clear_sequence), c.clears) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(run.plot(), expected_plot_file("one_tick")) << c.what;
    } else {
      EXPECT_NE(session.output().find("Input past end in ENTER FILENAME OF POINT RECORDS"), std::string::npos)
          << session.output();
    }
  }
}

}  // namespace
}  // namespace mapsheet::plotmap
