// The digitize program end to end: the real binary with the tablet simulator on a pseudo-terminal,
// the answers on standard input and the printer log in a file, in a fresh directory per run.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <memory>
#include <sstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "testing/pty_driver.h"
#include "testing/temp_dir.h"
#include "testing/unprivileged_user.h"
#include "testing/text_bytes.h"

namespace mapsheet::digitize {
namespace {

namespace fs = std::filesystem;
using testing::closed_text;
using testing::crlf;
using testing::ConsoleKind;
using testing::ConsoleSession;
using testing::ProgramLaunch;
using testing::TempDir;
using testing::text_of;
using testing::visible;

constexpr int hang_guard_ms = 60'000;  // a run that takes this long has hung

const fs::path testdata_dir = DIGITIZE_TESTDATA;

// The programs are built beside this test, in the build tree's bin/.
std::string program_path(const std::string& name) {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / name).string();
}

// Starts `argv` in `directory` with standard input and output on pipes.
std::unique_ptr<ConsoleSession> start_program(std::vector<std::string> argv, std::vector<std::string> environment,
                                              const std::string& directory) {
  return std::make_unique<ConsoleSession>(ProgramLaunch{std::move(argv), std::move(environment), directory},
                                          ConsoleKind::pipes);
}

// Starts the tablet simulator on the script file `script` and returns the terminal path it printed
// on its first line (empty when it printed none).
std::string start_tablet(std::unique_ptr<ConsoleSession>& tablet, const std::string& script,
                         const std::string& directory) {
  tablet = start_program({program_path("tablet_sim"), script}, {}, directory);
  if (!tablet->wait_for("\n", hang_guard_ms)) return {};
  return tablet->output().substr(0, tablet->output().find('\n'));
}

// One run of digitize with a simulated tablet.
struct DigitizerRun {
  TempDir dir;
  std::unique_ptr<ConsoleSession> tablet;
  std::unique_ptr<ConsoleSession> digitize;

  // Starts the tablet on `script` and digitize with `answers` on its standard input and the host
  // settings `settings` added to the test's own.
  void start(const std::string& script, const std::string& answers, const std::vector<std::string>& settings = {}) {
    testing::write_file(dir.file("tablet.txt"), script);
    const std::string terminal = start_tablet(tablet, dir.file("tablet.txt"), dir.path());
    ASSERT_TRUE(terminal.starts_with("/dev/")) << "tablet_sim printed: " << tablet->output();
    std::vector<std::string> environment{"MAPSHEET_COM2=" + terminal, "MAPSHEET_LPT1=" + dir.file("printer.log"),
                                         "MAPSHEET_SOUND=none"};
    environment.insert(environment.end(), settings.begin(), settings.end());
    digitize = start_program({program_path("digitize")}, environment, dir.path());
    digitize->send(answers);
    digitize->close_input();
  }

  // Waits for digitize to end, then ends the tablet (a run that ended before opening the port
  // leaves it waiting for one). Returns digitize's exit status; -1 when it hung.
  int finish() {
    if (!digitize) return -1;
    const int status = digitize->wait_exit(hang_guard_ms);
    EXPECT_NE(status, -1) << "digitize hung";
    tablet->send_signal(SIGTERM);
    tablet->wait_exit(hang_guard_ms);
    return status;
  }

  std::string screen() const { return digitize ? digitize->screen() : std::string(); }
  std::string file(const std::string& name) const { return testing::read_file(dir.file(name)); }
};

std::string testdata(const std::string& case_name, const std::string& name) {
  return testing::read_file((testdata_dir / case_name / name).string());
}

struct RunCase {
  const char* name;
  int exit_status;
};
std::ostream& operator<<(std::ostream& out, const RunCase& c) { return out << c.name; }

class DigitizeRun : public ::testing::TestWithParam<RunCase> {};

// testdata/<case>/: answers.txt (standard input), tablet.txt (the tablet script), before/* (record
// files already there, as readable text), expected/* (the record files as readable text and
// printer.log, the printer log).
TEST_P(DigitizeRun, writes_the_expected_record_files_and_printer_log) {
  const RunCase& c = GetParam();
  ASSERT_TRUE(fs::exists(program_path("digitize")) && fs::exists(program_path("tablet_sim")))
      << "build the digitize and tablet_sim programs first";
  DigitizerRun run;
  if (fs::exists(testdata_dir / c.name / "before"))
    for (const auto& entry : fs::directory_iterator(testdata_dir / c.name / "before"))
      testing::write_file(run.dir.file(entry.path().filename().string()),
                          closed_text(testing::read_file(entry.path().string())));
  run.start(testdata(c.name, "tablet.txt"), testdata(c.name, "answers.txt"));
  EXPECT_EQ(run.finish(), c.exit_status) << run.screen();

  for (const auto& entry : fs::directory_iterator(testdata_dir / c.name / "expected")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::string expected = testing::read_file(entry.path().string());
    if (name == "screen.txt")
      EXPECT_NE(run.screen().find(expected), std::string::npos) << "screen:\n" << run.screen();
    else if (name == "printer.log")
      EXPECT_EQ(visible(run.file(name)), visible(crlf(expected)));
    else
      EXPECT_EQ(visible(run.file(name)), visible(closed_text(expected)));
  }
}

// The registration check is screen output only: the same readings, warned about on a tablet of 1000
// counts per inch and within the tolerance on one of 100,000, leave the same files and printer log.
TEST(DigitizeCheck, a_warning_changes_nothing_in_the_files_or_the_printer_log) {
  ASSERT_TRUE(fs::exists(program_path("digitize")) && fs::exists(program_path("tablet_sim")));
  DigitizerRun run;
  run.start(testdata("moved_corner", "tablet.txt"), testdata("moved_corner", "answers.txt"),
            {"MAPSHEET_TABLET_LPI=100000"});
  EXPECT_EQ(run.finish(), 0) << run.screen();
  EXPECT_EQ(run.screen().find("WARNING"), std::string::npos) << run.screen();
  EXPECT_NE(run.screen().find("NE CORNER CLOSES WITHIN 0.01 MM ON THE SHEET (30.4 M ON THE GROUND)"),
            std::string::npos)
      << run.screen();
  for (const char* name : {"SHEET.PNT", "SHEET.SAF", "SHEET.DEF"})
    EXPECT_EQ(visible(run.file(name)), visible(closed_text(testdata("moved_corner", std::string("expected/") + name))))
        << name;
  EXPECT_EQ(visible(run.file("printer.log")), visible(crlf(testdata("moved_corner", "expected/printer.log"))));
}

// The exact sheet with one corner reading moved by 50 counts: the warning names that corner.
TEST(DigitizeCheck, names_the_corner_moved_by_50_counts_at_each_corner) {
  ASSERT_TRUE(fs::exists(program_path("digitize")) && fs::exists(program_path("tablet_sim")));
  const struct {
    const char* exact_reading;
    const char* moved_reading;
    const char* warning;
  } cases[] = {
      {"002012,24755", "002062,24755", "WARNING: OVER TOLERANCE; THE NORTHWEST CORNER IS MOST LIKELY WRONG"},
      {"002000,02000", "002000,01950", "WARNING: OVER TOLERANCE; THE SOUTHWEST CORNER IS MOST LIKELY WRONG"},
      {"019501,02003", "019551,02003", "WARNING: OVER TOLERANCE; THE SOUTHEAST CORNER IS MOST LIKELY WRONG"},
      {"019481,24758", "019481,24808", "WARNING: OVER TOLERANCE; THE NORTHEAST CORNER IS MOST LIKELY WRONG"},
  };
  const std::string exact = testdata("exact_sheet", "tablet.txt");
  const std::string corners = exact.substr(0, exact.find("~# 10001"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moved_reading);
    std::string script = corners;
    script.replace(script.find(c.exact_reading), std::string_view(c.exact_reading).size(), c.moved_reading);
    DigitizerRun run;
    run.start(script + "900000,00000\n900000,00000\n900000,00000\n900000,00000\n900000,00000\n",
              testdata("exact_sheet", "answers.txt"));
    EXPECT_EQ(run.finish(), 0);
    EXPECT_NE(run.screen().find(c.warning), std::string::npos) << run.screen();
  }
}

// The first `count` lines of a readable text.
std::string first_lines(const std::string& lines, int count) {
  std::size_t end = 0;
  for (int i = 0; i < count; ++i) end = lines.find('\n', end) + 1;
  return lines.substr(0, end);
}

// The features a run wrote as the printer log shows them, one screen line each: the point record,
// for two or more points the identifier line, outline lines and "EOD", for an area the area line.
std::vector<std::string> features_in_log(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const auto is_record = [](const std::string& line) {
    return line.size() == 32 && line[17] == 'N' && line[31] == 'W' && line.substr(0, 5) != "     ";
  };
  std::vector<std::string> features;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!is_record(lines[i])) continue;
    const std::string identifier = lines[i].substr(0, 5);
    int points = 1;
    std::string kind = "POINT";
    if (i + 1 < lines.size() && lines[i + 1] == identifier) {
      kind = "LINE ";
      for (i += 2; i < lines.size() && lines[i] != "EOD"; ++i) ++points;
    }
    std::string area;
    if (i + 1 < lines.size() && lines[i + 1].starts_with("AREA = ")) {
      kind = "AREA ";
      area = "  " + lines[++i];
    }
    features.push_back(identifier + "  " + kind + "  " + std::to_string(points) + (points == 1 ? " POINT" : " POINTS") +
                       area);
  }
  return features;
}

// Each written feature gets its line during capture, and the end of the run counts them and says
// where everything went; both agree with what the files hold.
TEST(DigitizeSummary, lists_exactly_the_features_the_files_hold) {
  ASSERT_TRUE(fs::exists(program_path("digitize")) && fs::exists(program_path("tablet_sim")));
  for (const char* name : {"new_sheet", "reload_corners", "stop_at_once"}) {
    SCOPED_TRACE(name);
    DigitizerRun run;
    if (fs::exists(testdata_dir / name / "before"))
      for (const auto& entry : fs::directory_iterator(testdata_dir / name / "before"))
        testing::write_file(run.dir.file(entry.path().filename().string()),
                            closed_text(testing::read_file(entry.path().string())));
    const std::string points_before = text_of(run.file("SHEET.PNT"));
    run.start(testdata(name, "tablet.txt"), testdata(name, "answers.txt"));
    ASSERT_EQ(run.finish(), 0) << run.screen();
    const std::string log = text_of(run.file("printer.log"));
    std::string screen = run.screen();
    std::erase(screen, '\r');

    std::string log_lines = log;
    std::erase(log_lines, '\r');
    const std::vector<std::string> features = features_in_log(log_lines);
    std::string expected;
    for (const std::string& line : features) expected += line + "\n";
    const std::size_t summary = screen.find("WRITTEN: ");
    ASSERT_NE(summary, std::string::npos) << screen;
    const std::size_t feature_lines = screen.rfind("(1/50 INCH)\n", summary);
    ASSERT_NE(feature_lines, std::string::npos) << screen;
    EXPECT_EQ(screen.substr(feature_lines + 12, screen.rfind('\n', summary) - feature_lines - 12), expected);

    // The point file holds one record more per feature, the outline file the outlines.
    const std::string points_added = text_of(run.file("SHEET.PNT")).substr(points_before.size());
    EXPECT_EQ(std::count(points_added.begin(), points_added.end(), '\n'), static_cast<long>(features.size()));
    std::size_t single = 0, line = 0, area = 0, all = 0;
    for (const std::string& f : features) {
      single += f.find("POINT  1 POINT") != std::string::npos;
      line += f.find("  LINE ") != std::string::npos;
      area += f.find("  AREA ") != std::string::npos;
      all += std::stoul(f.substr(14));
    }
    EXPECT_NE(screen.find(std::to_string(features.size()) + (features.size() == 1 ? " FEATURE" : " FEATURES") +
                          " WRITTEN: " + std::to_string(single) + (single == 1 ? " SINGLE POINT, " : " SINGLE POINTS, ") +
                          std::to_string(line) + (line == 1 ? " LINE, " : " LINES, ") + std::to_string(area) +
                          (area == 1 ? " AREA, " : " AREAS, ") + std::to_string(all) + " POINTS IN ALL\n"),
              std::string::npos)
        << screen;
    const std::string directory = fs::canonical(run.dir.path()).string();
    EXPECT_NE(screen.find("POINT FILE    " + directory + "/SHEET.PNT\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("OUTLINE FILE  " + directory + "/SHEET.SAF\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("CORNER FILE   " + directory + "/SHEET.DEF\n") != std::string::npos,
              std::string(name) != "reload_corners");
    EXPECT_NE(screen.find("PRINTER LOG   " + run.dir.file("printer.log") + " (MAPSHEET_LPT1)\n"), std::string::npos)
        << screen;
  }
}

// The screen (CR dropped) of `argv`, digitize run on the answers of new_sheet with `device` as its
// tablet port, which it cannot open: the run ends with status 1.
std::string screen_with_an_unusable_port(const std::vector<std::string>& argv, const std::string& device,
                                         const TempDir& dir) {
  const auto digitize = start_program(
      argv, {"MAPSHEET_COM2=" + device, "MAPSHEET_LPT1=" + dir.file("printer.log"), "MAPSHEET_SOUND=none"}, dir.path());
  digitize->send(testdata("new_sheet", "answers.txt"));
  digitize->close_input();
  EXPECT_EQ(digitize->wait_exit(hang_guard_ms), 1);
  std::string screen = digitize->screen();
  std::erase(screen, '\r');
  return screen;
}

// A tablet port that cannot be opened is told before the corners are typed, and again with the
// failure report when the open comes.
TEST(DigitizePort, a_tablet_port_that_cannot_open_is_named_at_once_and_after_the_report) {
  ASSERT_TRUE(fs::exists(program_path("digitize")));
  TempDir dir;
  const std::string screen = screen_with_an_unusable_port({program_path("digitize")}, "/nonexistent/ttyS1", dir);
  const std::string problem = "tablet port /nonexistent/ttyS1 (MAPSHEET_COM2): No such file or directory\n";
  EXPECT_TRUE(screen.starts_with(problem + "ENTER FILENAME PORTION OF OUTPUT FILENAME: ")) << screen;
  EXPECT_NE(screen.find("No RESUME in open_tablet\n" + problem), std::string::npos) << screen;
}

// A port the user may not open: the group to join follows the port's line, at once and after the
// report.
TEST(DigitizePort, a_tablet_port_refused_by_its_permissions_names_the_group_to_join) {
  const testing::UnprivilegedCommand command = testing::as_unprivileged_user({program_path("digitize")});
  if (command.argv.empty()) GTEST_SKIP() << command.why_not;
  TempDir dir;
  testing::make_group_only_device(dir.file("ttyS9"), dir.path());
  const std::string screen = screen_with_an_unusable_port(command.argv, dir.file("ttyS9"), dir);
  const std::string problem = "tablet port " + dir.file("ttyS9") +
                              " (MAPSHEET_COM2): Permission denied\n"
                              "join the dialout group: sudo usermod -aG dialout $USER, then log in again\n";
  EXPECT_TRUE(screen.starts_with(problem + "ENTER FILENAME PORTION OF OUTPUT FILENAME: ")) << screen;
  EXPECT_NE(screen.find("No RESUME in open_tablet\n" + problem + "\n"), std::string::npos) << screen;
}

// Every finished feature is on disk before the next one is digitized, so neither a kill nor a break
// in the middle of a feature loses it; the unfinished feature leaves nothing.
TEST(DigitizeEnd, finished_features_survive_an_end_in_the_middle_of_capture) {
  ASSERT_TRUE(fs::exists(program_path("digitize")) && fs::exists(program_path("tablet_sim")));
  const std::string script = testdata("new_sheet", "tablet.txt");
  // The corners and the first two features, then half of the third, then the operator stops.
  const std::size_t third = script.find("~# 90000");
  const std::string cut_script = script.substr(0, third) + "900000,00000\n000000,00000\n000000,00000\n"
                                 "000000,00000\n000000,00000\n006000,06000\n005000,05000\n~pause 600\n";
  const std::string points = first_lines(testdata("new_sheet", "expected/SHEET.PNT"), 2);
  const std::string outlines = first_lines(testdata("new_sheet", "expected/SHEET.SAF"), 4);
  for (int signal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(signal);
    DigitizerRun run;
    run.start(cut_script, testdata("new_sheet", "answers.txt"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(hang_guard_ms);
    // Both files: a feature reaches the outline file before its point record.
    while ((text_of(run.file("SHEET.SAF")) != crlf(outlines) || text_of(run.file("SHEET.PNT")) != crlf(points)) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The third feature's points are in the port by now or soon; it is unfinished either way.
    ASSERT_TRUE(run.digitize);
    run.digitize->send_signal(signal);
    run.finish();
    if (signal == SIGKILL) {
      EXPECT_EQ(visible(text_of(run.file("SHEET.PNT"))), visible(crlf(points)));
      EXPECT_EQ(visible(text_of(run.file("SHEET.SAF"))), visible(crlf(outlines)));
    } else {
      // A break closes the files with their end marks.
      EXPECT_EQ(visible(run.file("SHEET.PNT")), visible(closed_text(points)));
      EXPECT_EQ(visible(run.file("SHEET.SAF")), visible(closed_text(outlines)));
    }
  }
}

// plotmap in batch mode on the sheet's outline file in `directory`, with a point-record file of
// the two features that have outlines: its exit status and plot file.
struct PlotResult {
  int status;
  std::string plot;
};
PlotResult plot_sheet(const std::string& directory) {
  const fs::path dir(directory);
  testing::write_file((dir / "SHEET.PTS").string(), crlf("10002 40 01 30.000  105 05 37.000  A\n"
                                                         "90000 40 03 44.000  105 02 48.000  A\n"));
  testing::write_file((dir / "ANSWERS.TXT").string(),
                      crlf("40,0,0\n40,7,30\n105,0,0\n105,7,30\n24000,24000\n1,0,0\nN\nPLOT.PLT\nN\n.2,.3\n40\n"
                           "SHEET.PTS\nSHEET.SAF\nY\nN\n1,0,1\nN\n"));
  auto plotmap = start_program({program_path("plotmap")}, {"MAPSHEET_SOUND=none"}, directory);
  plotmap->send("Y\nANSWERS.TXT\n");
  plotmap->close_input();
  const int status = plotmap->wait_exit(hang_guard_ms);
  EXPECT_EQ(status, 0) << plotmap->screen();
  return {status, testing::read_file((dir / "PLOT.PLT").string())};
}

// A run interrupted in the middle of an outline leaves its identifier line and a vertex line, cut
// or whole. The next append run redoes the feature under the same identifier; plotmap draws the
// first outline of an identifier, so the fragment must be gone: the append run removes it (and
// shows it in the printer log), and plotmap draws the redone outline as a clean capture's.
TEST(DigitizeEnd, a_feature_redone_after_an_interrupted_run_is_the_one_plotmap_draws) {
  ASSERT_TRUE(fs::exists(program_path("digitize")) && fs::exists(program_path("plotmap")));
  const std::string whole_outlines = crlf(testdata("new_sheet", "expected/SHEET.SAF"));
  TempDir clean;
  testing::write_file(clean.file("SHEET.SAF"), whole_outlines);
  const PlotResult clean_plot = plot_sheet(clean.path());
  const struct {
    const char* what;
    std::string torn;
  } cases[] = {
      {"cut in the middle of a vertex line", crlf("10002\n") + "     40 02 5"},
      {"cut at a line end", crlf("10002\n     40 02 14.959N105 04 41.166W\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DigitizerRun run;
    testing::write_file(run.dir.file("SHEET.PNT"), crlf(first_lines(testdata("new_sheet", "expected/SHEET.PNT"), 1)));
    testing::write_file(run.dir.file("SHEET.SAF"), c.torn);
    run.start(testdata("new_sheet", "tablet.txt"), testdata("append_typed_corners", "answers.txt"));
    ASSERT_EQ(run.finish(), 0) << run.screen();
    const std::size_t cut = c.torn.find("\r\n") + 2;
    const std::string shown = c.torn.substr(cut, c.torn.find('\r', cut) - cut);
    EXPECT_TRUE(run.file("printer.log").starts_with("REPAIRED SHEET.SAF: UNFINISHED OUTLINE 10002 REMOVED (2 LINES)\r\n"
                                                    "10002\r\n" + shown + "\r\n"))
        << visible(run.file("printer.log"));
    EXPECT_EQ(visible(text_of(run.file("SHEET.SAF"))), visible(whole_outlines));
    const PlotResult plot = plot_sheet(run.dir.path());
    EXPECT_EQ(plot.plot, clean_plot.plot);
  }
}

INSTANTIATE_TEST_SUITE_P(, DigitizeRun,
                         ::testing::Values(RunCase{"new_sheet", 0}, RunCase{"append_typed_corners", 0},
                                           RunCase{"reload_corners", 0}, RunCase{"stop_at_once", 0},
                                           RunCase{"rotated_sheet", 0}, RunCase{"corner_on_corner", 1},
                                           RunCase{"exact_sheet", 0}, RunCase{"moved_corner", 0},
                                           RunCase{"refused_corner", 0}, RunCase{"implausible_corner_file", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mapsheet::digitize
