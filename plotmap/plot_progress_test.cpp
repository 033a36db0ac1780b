#include "plotmap/plot_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/hpgl_lexer.h"
#include "testing/pty_driver.h"
#include "testing/temp_dir.h"
#include "testing/text_bytes.h"

namespace mapsheet::plotmap {
namespace {

using testing::ConsoleKind;
using testing::ConsoleSession;
using testing::ProgramLaunch;

TEST(progress_text, tells_what_is_sent_queued_and_how_long_the_queue_takes_at_the_port_speed) {
  struct Case {
    textio::DeviceCounts counts;
    const char* expected;
  } cases[] = {
      {{0, 0}, "plotter: 0 bytes sent, 0 queued, 0:00:00 left at 9600 baud"},
      {{5000, 4800}, "plotter: 200 bytes sent, 4800 queued, 0:00:05 left at 9600 baud"},  // 960 a second
      {{10000000, 3456001}, "plotter: 6543999 bytes sent, 3456001 queued, 1:00:01 left at 9600 baud"},
      {{10, 20}, "plotter: 0 bytes sent, 10 queued, 0:00:01 left at 9600 baud"},  // never more queued than written
  };
  for (const Case& c : cases) EXPECT_EQ(progress_text(c.counts, 9600, 960), c.expected);
}

TEST(progress_text, estimates_the_file_sets_time_from_the_share_of_its_point_records_read) {
  struct Case {
    FileSetShare share;
    const char* expected_tail;
  } cases[] = {
      // A quarter read after 96,000 bytes: three times as many to come, 288,960 with the queue.
      {{"POINTS.PTS", 0.25, 96000}, "; POINTS.PTS 25 % read, about 0:05:01 left for it"},
      {{"POINTS.PTS", 1.0, 96000}, "; POINTS.PTS 100 % read, about 0:00:01 left for it"},
      {{"POINTS.PTS", 0.005, 96000}, ""},  // too early to tell
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progress_text({100960, 960}, 9600, 960, c.share),
              std::string("plotter: 100000 bytes sent, 960 queued, 0:00:01 left at 9600 baud") + c.expected_tail);
  }
}

TEST(plot_file_summary, gives_size_instructions_and_the_plot_in_inches_and_millimetres) {
  EXPECT_EQ(plot_file_summary("DEMO.PLT", 15488, 1489, 18.54, 27.24),
            "plot file DEMO.PLT: 15488 bytes, 1489 instructions, 18.54 by 27.24 in (470.9 by 691.9 mm)");
}

const std::string testdata = PLOTMAP_TESTDATA;

// A run directory for the answers of testdata/<answers>.ans, with empty record files.
std::string make_run(const testing::TempDir& dir, const std::string& answers) {
  testing::write_file(dir.file("ANSWERS.TXT"), testing::crlf(testing::read_file(testdata + "/" + answers + ".ans")));
  testing::write_file(dir.file("POINTS.TXT"), "");
  testing::write_file(dir.file("AREAS.TXT"), "");
  return dir.path();
}

// plotmap in batch mode on a terminal (the keys typed at its prompts), or with standard input and
// output piped (the keys from printf, the screen into STDOUT.TXT) while standard error stays the
// terminal.
struct TerminalRun {
  int status;
  std::string terminal;
};

TerminalRun run_on_terminal(const testing::TempDir& dir, std::vector<std::string> environment, bool stdout_to_file) {
  if (stdout_to_file) {
    ConsoleSession session(
        ProgramLaunch{{"/bin/sh", "-c", "printf 'Y\\nANSWERS.TXT\\n' | exec \"$0\" > STDOUT.TXT", PLOTMAP_PROGRAM},
                      std::move(environment), dir.path()},
        ConsoleKind::terminal);
    const int status = session.wait_exit();
    return {status, session.output()};
  }
  ConsoleSession session(ProgramLaunch{{PLOTMAP_PROGRAM}, std::move(environment), dir.path()}, ConsoleKind::terminal);
  EXPECT_TRUE(session.wait_for("BATCH (Y/N)? "));
  session.send("Y\r");
  EXPECT_TRUE(session.wait_for("ENTER FILENAME: "));
  session.send("ANSWERS.TXT\r");
  const int status = session.wait_exit();
  return {status, session.output()};
}

// The online plotter is plotter_sim; the progress line shows on the terminal's bottom line while
// plotmap sends, and never in standard output or in a piped run.
TEST(plot_progress, shows_on_the_terminal_and_never_in_piped_output) {
  for (const bool stdout_to_file : {false, true}) {
    SCOPED_TRACE(stdout_to_file ? "standard output into a file" : "all on the terminal");
    testing::TempDir dir;
    make_run(dir, "online_10_by_8");
    ConsoleSession plotter(ProgramLaunch{{PLOTTER_SIM_PROGRAM, "PLOTTER.REC"}, {}, dir.path()}, ConsoleKind::pipes);
    ASSERT_TRUE(plotter.wait_for("\n"));
    const std::string port = plotter.output().substr(0, plotter.output().find('\n'));
    const TerminalRun run = run_on_terminal(dir, {"MAPSHEET_COM1=" + port, "MAPSHEET_SOUND=none"}, stdout_to_file);
    EXPECT_EQ(run.status, 0) << run.terminal;
    EXPECT_EQ(plotter.wait_exit(), 0);
    // Saved cursor, the bottom row (24 on the test terminal), the line, the cursor back.
    EXPECT_NE(run.terminal.find("\x1b" "7\x1b[24;1H\x1b[2Kplotter: "), std::string::npos) << run.terminal;
    EXPECT_NE(run.terminal.find(" bytes sent, "), std::string::npos) << run.terminal;
    EXPECT_EQ(run.terminal.find("plotter: 0 bytes sent, 0 queued"), std::string::npos) << run.terminal;
    EXPECT_NE(run.terminal.find(" left at 9600 baud\x1b" "8"), std::string::npos) << run.terminal;
    if (stdout_to_file) {
      const std::string piped = testing::read_file(dir.file("STDOUT.TXT"));
      EXPECT_NE(piped.find("MAP SIZE"), std::string::npos) << piped;
      EXPECT_EQ(piped.find("plotter: "), std::string::npos) << piped;
    }
  }

  testing::TempDir dir;
  make_run(dir, "online_10_by_8");
  ConsoleSession plotter(ProgramLaunch{{PLOTTER_SIM_PROGRAM, "PLOTTER.REC"}, {}, dir.path()}, ConsoleKind::pipes);
  ASSERT_TRUE(plotter.wait_for("\n"));
  const std::string port = plotter.output().substr(0, plotter.output().find('\n'));
  ConsoleSession piped(ProgramLaunch{{PLOTMAP_PROGRAM}, {"MAPSHEET_COM1=" + port}, dir.path()}, ConsoleKind::pipes);
  piped.send("Y\nANSWERS.TXT\n");
  piped.close_input();
  EXPECT_EQ(piped.wait_exit(), 0) << piped.screen();
  EXPECT_EQ(piped.output().find("plotter: "), std::string::npos) << piped.output();
}

// With point records, the line also tells how far the file set has read its point-record file.
TEST(plot_progress, tells_the_share_of_the_point_records_read) {
  testing::TempDir dir;
  const std::string fixture = testdata + "/posting/records/";
  for (const char* file : {"ANSWERS.TXT", "POINTS.PTS", "AREAS.SAF"})
    testing::write_file(dir.file(file), testing::read_file(fixture + file));
  // The fixture's plot file answer becomes the online plotter.
  std::string answers = testing::read_file(dir.file("ANSWERS.TXT"));
  const auto plot_answer = answers.find("N\r\nPLOT.PLT\r\n");
  ASSERT_NE(plot_answer, std::string::npos) << answers;
  answers.replace(plot_answer, std::string("N\r\nPLOT.PLT\r\n").size(), "Y\r\n");
  testing::write_file(dir.file("ANSWERS.TXT"), answers);
  ConsoleSession plotter(ProgramLaunch{{PLOTTER_SIM_PROGRAM, "PLOTTER.REC"}, {}, dir.path()}, ConsoleKind::pipes);
  ASSERT_TRUE(plotter.wait_for("\n"));
  const std::string port = plotter.output().substr(0, plotter.output().find('\n'));
  ConsoleSession session(
      ProgramLaunch{{"/bin/sh", "-c", "printf 'Y\\nANSWERS.TXT\\n\\n' | exec \"$0\" > STDOUT.TXT", PLOTMAP_PROGRAM},
                    {"MAPSHEET_COM1=" + port, "MAPSHEET_SOUND=none"}, dir.path()},
      ConsoleKind::terminal);
  EXPECT_EQ(session.wait_exit(), 4) << session.output();  // the fixture's file set ends on a failure
  EXPECT_NE(session.output().find("; POINTS.PTS "), std::string::npos) << session.output();
  EXPECT_NE(session.output().find(" % read, about "), std::string::npos) << session.output();
}

// A plot file's summary line on the terminal's standard error: its instructions, counted as they
// were written, are those a reader of the whole file finds.
TEST(plot_progress, a_plot_file_gets_its_summary_on_the_terminal_only) {
  testing::TempDir dir;
  make_run(dir, "window_10_by_8");
  const TerminalRun run = run_on_terminal(dir, {"MAPSHEET_SOUND=none"}, true);
  EXPECT_EQ(run.status, 0) << run.terminal;
  const std::string plot = testing::read_file(dir.file("PLOT.PLT"));
  std::uint64_t instructions = 0;
  render::Lexer lexer = render::make_lexer(plot);
  while (const auto instruction = render::next_instruction(lexer))
    if (!instruction->mnemonic.empty()) ++instructions;
  EXPECT_GT(instructions, 10u);
  EXPECT_NE(run.terminal.find("plot file PLOT.PLT: " + std::to_string(plot.size()) + " bytes, " +
                              std::to_string(instructions) + " instructions"),
            std::string::npos)
      << run.terminal;
  EXPECT_NE(run.terminal.find(" instructions, 10.10 by 8.10 in (256.5 by 205.7 mm)\r"), std::string::npos)
      << run.terminal;
  EXPECT_EQ(testing::read_file(dir.file("STDOUT.TXT")).find("plot file"), std::string::npos);
}

}  // namespace
}  // namespace mapsheet::plotmap
