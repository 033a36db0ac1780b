// The digitize program end to end: the real binary with the tablet simulator on a pseudo-terminal,
// the answers on standard input and the printer log in a file, in a fresh directory per run.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "digitize/test_files.h"
#include "testing/temp_dir.h"
#include "textio/text_file.h"

namespace mapsheet::digitize {
namespace {

namespace fs = std::filesystem;
using test_files::closed_text;
using test_files::crlf;
using testing::TempDir;
using textio::end_mark;

constexpr auto hang_guard = std::chrono::seconds(60);  // a run that takes this long has hung

const fs::path testdata_dir = fs::path(__FILE__).parent_path() / "testdata";

// The programs are built beside this test, in the build tree's bin/.
std::string program_path(const std::string& name) {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / name).string();
}

std::string visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\n') out += "\\n\n";
    else if (c == '\r') out += "\\r";
    else if (c < 32 || c > 126) { char hex[8]; std::snprintf(hex, sizeof hex, "\\x%02x", c); out += hex; }
    else out += static_cast<char>(c);
  }
  return out;
}

struct Child {
  pid_t pid = -1;
};

// Starts `argv` in `directory` with `environment` added, standard input from `input` (or /dev/null)
// and standard output and error into `output` (or a pipe whose read end is returned in pipe_read).
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& directory, const std::string& input, const std::string& output, int* pipe_read) {
  int pipe_fds[2] = {-1, -1};
  if (pipe_read != nullptr && ::pipe(pipe_fds) != 0) ADD_FAILURE() << "pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) _exit(120);
    const int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0) _exit(121);
    if (pipe_read != nullptr) {
      ::dup2(pipe_fds[1], 1);
      ::close(pipe_fds[0]);
    } else {
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) _exit(122);
    }
    for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    _exit(127);
  }
  if (pipe_read != nullptr) {
    ::close(pipe_fds[1]);
    *pipe_read = pipe_fds[0];
  }
  return {pid};
}

// Waits for the child to end; kills it (and fails the test) when it outlives the hang guard.
// Returns the exit status, or 128 + the signal that ended it.
int wait_for(Child& child) {
  if (child.pid <= 0) return -1;  // never started: there is nothing to wait for (and -1 means any child)
  const auto deadline = std::chrono::steady_clock::now() + hang_guard;
  int status = 0;
  while (::waitpid(child.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child.pid, SIGKILL);
      ::waitpid(child.pid, &status, 0);
      ADD_FAILURE() << "process " << child.pid << " hung";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  child.pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One run of digitize with a simulated tablet.
struct DigitizerRun {
  TempDir dir;
  Child tablet;
  Child digitize;

  // Starts the tablet on `script` and digitize with `answers` on its standard input.
  void start(const std::string& script, const std::string& answers) {
    const std::string script_path = dir.file("tablet.txt");
    const std::string answers_path = dir.file("answers.txt");
    testing::write_file(script_path, script);
    testing::write_file(answers_path, answers);
    int from_tablet = -1;
    tablet = spawn({program_path("tablet_sim"), script_path}, {}, dir.path(), "", "", &from_tablet);
    std::string terminal;
    char c = 0;
    while (::read(from_tablet, &c, 1) == 1 && c != '\n') terminal += c;
    ::close(from_tablet);
    ASSERT_TRUE(terminal.starts_with("/dev/")) << "tablet_sim printed: " << terminal;
    digitize = spawn({program_path("digitize")},
                     {"MAPSHEET_COM2=" + terminal, "MAPSHEET_LPT1=" + dir.file("printer.log"), "MAPSHEET_SOUND=none"},
                     dir.path(), answers_path, dir.file("screen.txt"), nullptr);
  }

  // Waits for digitize to end, then for the tablet to notice the closed port.
  int finish() {
    const int status = wait_for(digitize);
    if (tablet.pid > 0) {
      // A run that ended before opening the port leaves the tablet waiting for it.
      ::kill(tablet.pid, SIGTERM);
      wait_for(tablet);
    }
    return status;
  }

  ~DigitizerRun() {
    for (Child* child : {&digitize, &tablet})
      if (child->pid > 0) {
        ::kill(child->pid, SIGKILL);
        ::waitpid(child->pid, nullptr, 0);
      }
  }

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
  EXPECT_EQ(run.finish(), c.exit_status) << run.file("screen.txt");

  for (const auto& entry : fs::directory_iterator(testdata_dir / c.name / "expected")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::string expected = testing::read_file(entry.path().string());
    const std::string actual = run.file(name);
    if (name == "printer.log")
      EXPECT_EQ(visible(actual), visible(crlf(expected)));
    else if (name == "screen.txt")
      EXPECT_NE(actual.find(expected), std::string::npos) << "screen:\n" << actual;
    else
      EXPECT_EQ(visible(actual), visible(closed_text(expected)));
  }
}

// The first `count` lines of a readable text.
std::string first_lines(const std::string& lines, int count) {
  std::size_t end = 0;
  for (int i = 0; i < count; ++i) end = lines.find('\n', end) + 1;
  return lines.substr(0, end);
}

// A file's text before any end mark and block padding.
std::string text_of(const std::string& bytes) { return bytes.substr(0, bytes.find(end_mark)); }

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
    const auto deadline = std::chrono::steady_clock::now() + hang_guard;
    while (text_of(run.file("SHEET.SAF")) != crlf(outlines) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The third feature's points are in the port by now or soon; it is unfinished either way.
    ASSERT_GT(run.digitize.pid, 0);
    ::kill(run.digitize.pid, signal);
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

// The simulator itself, read from the terminal side as digitize's serial port would.
TEST(TabletSimulator, sends_each_script_line_as_one_report) {
  ASSERT_TRUE(fs::exists(program_path("tablet_sim")));
  TempDir dir;
  testing::write_file(dir.file("tablet.txt"),
                      "1 01000 01000\n\n~crlf\n201000,02000\r\n~cr\n~bytes a\\x41\\r\n~~x\n~# a comment\n"
                      "~pause 0.01\n3\n");
  const std::string expected = "1 01000 01000\r\r201000,02000\r\naA\r~x\r3\r";
  int from_tablet = -1;
  Child tablet = spawn({program_path("tablet_sim"), dir.file("tablet.txt")}, {}, dir.path(), "", "", &from_tablet);
  std::string terminal;
  char c = 0;
  while (::read(from_tablet, &c, 1) == 1 && c != '\n') terminal += c;
  ::close(from_tablet);
  const int port = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(port, 0) << terminal;
  termios settings{};
  ::tcgetattr(port, &settings);
  ::cfmakeraw(&settings);
  ::tcsetattr(port, TCSANOW, &settings);
  ::tcflush(port, TCIFLUSH);  // what a serial open does; the simulator starts sending after it
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + hang_guard;
  while (received.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
    pollfd watched{port, POLLIN, 0};
    if (::poll(&watched, 1, 100) <= 0) continue;
    char bytes[64];
    const ssize_t n = ::read(port, bytes, sizeof bytes);
    if (n > 0) received.append(bytes, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(visible(received), visible(expected));
  ::close(port);  // the simulator leaves once the port is closed
  EXPECT_EQ(wait_for(tablet), 0);
}

TEST(TabletSimulator, refuses_a_bad_script_before_it_starts) {
  ASSERT_TRUE(fs::exists(program_path("tablet_sim")));
  for (const char* script : {"~bogus\n", "~pause soon\n", "~pause -1\n", "~bytes \\q\n", "~bytes \\x4\n"}) {
    SCOPED_TRACE(script);
    TempDir dir;
    testing::write_file(dir.file("tablet.txt"), script);
    Child tablet =
        spawn({program_path("tablet_sim"), dir.file("tablet.txt")}, {}, dir.path(), "", dir.file("out.txt"), nullptr);
    EXPECT_EQ(wait_for(tablet), 2);
    EXPECT_NE(testing::read_file(dir.file("out.txt")).find("script line 1"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(, DigitizeRun,
                         ::testing::Values(RunCase{"new_sheet", 0}, RunCase{"append_typed_corners", 0},
                                           RunCase{"reload_corners", 0}, RunCase{"stop_at_once", 0},
                                           RunCase{"rotated_sheet", 0}, RunCase{"corner_on_corner", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mapsheet::digitize
