#include "textio/program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "testing/pty_driver.h"
#include "testing/temp_dir.h"
#include "textio/break_watch.h"
#include "textio/channels.h"
#include "textio/console.h"
#include "textio/failure.h"
#include "textio/system_calls.h"
#include "textio/screen.h"

namespace mapsheet::textio {
namespace {

using testing::ConsoleKind;
using testing::ConsoleSession;

constexpr char end_mark = 26;
const std::string clear = "\x1b[H\x1b[2J";

struct EndCase {
  const char* name;
  std::function<void()> run;
  int status;
  std::string transcript;  // the screen as a pipe received it
};

// Each end of a run, from a transcript: the report, the status and the line ends.
TEST(run_program, ends_each_way_with_its_report_and_status) {
  const std::vector<EndCase> cases = {
      {"normal end", [] { screen_write("done"); }, 0, "done\n"},
      {"untrapped failure after text",
       [] {
         FailureStep step("register_map");
         screen_write("ABC");
         raise_failure(failure_codes::division_by_zero);
       },
       1, "ABC\nDivision by zero in register_map\n\n"},
      {"untrapped failure at column 0",
       [] {
         FailureStep step("ENTER MAP SCALE");
         raise_failure(failure_codes::overflow);
       },
       1, "Overflow in ENTER MAP SCALE\n\n"},
      {"trapped failure that escaped its resume point",
       [] {
         arm_trap(1);
         raise_failure(failure_codes::file_not_found);
       },
       1, "File not found\n\n"},
      {"out of memory", [] { throw std::bad_alloc(); }, 1, "Out of memory\n\n"},
      {"untrapped failure with a note of two lines",
       [] {
         FailureStep step("open_tablet");
         raise_failure_with_note(failure_codes::no_resume, "port: Permission denied\njoin the group");
       },
       1, "No RESUME in open_tablet\nport: Permission denied\njoin the group\n\n"},
      {"break", [] {
         screen_write("waiting");
         request_break();
         check_break();
       },
       130, "waiting\n*Break*\n"},
      {"break held off until the step is done", [] {
         {
           const BreakHold hold;
           request_break();
           check_break();
           screen_write("step done");
         }
         check_break();
       },
       130, "step done\n*Break*\n"},
  };
  for (const auto& c : cases) {
    ConsoleSession session([&c] { return run_program(c.run); }, ConsoleKind::pipes);
    EXPECT_EQ(session.wait_exit(), c.status) << c.name;
    EXPECT_EQ(session.output(), c.transcript) << c.name;
  }
}

TEST(run_program, clears_a_terminal_at_start) {
  ConsoleSession session([] { return run_program([] { screen_write("hello"); }); });
  EXPECT_EQ(session.wait_exit(), 0);
  EXPECT_EQ(session.screen(), clear + "hello\n");
}

// The file a run was writing keeps its lines and gets its end mark however the run ends.
TEST(run_program, closes_written_files_with_their_end_mark_at_every_end) {
  struct Ending {
    const char* name;
    std::function<void()> finish;
    int status;
  };
  const std::vector<Ending> endings = {
      {"normal", [] {}, 0},
      {"failure", [] { raise_failure(failure_codes::division_by_zero); }, 1},
      {"break", [] { request_break(); check_break(); }, 130},
      {"end of input", [] { ask_line("MORE? ", false, {ValueKind::text}); }, 3},
  };
  for (const auto& ending : endings) {
    testing::TempDir dir;
    testing::ScopedChdir in_dir(dir.path());
    ConsoleSession session(
        [&ending] {
          return run_program([&ending] {
            open_channel(1, "RUN.PNT", OpenMode::write);
            put_line(channel(1), {std::string_view("LINE 1")});
            ending.finish();
          });
        },
        ConsoleKind::pipes);
    session.close_input();
    EXPECT_EQ(session.wait_exit(), ending.status) << ending.name;
    std::string bytes = testing::read_file(dir.file("RUN.PNT"));
    ASSERT_EQ(bytes.size(), 128u) << ending.name;
    EXPECT_EQ(bytes.substr(0, 9), std::string("LINE 1\r\n") + end_mark) << ending.name;
  }
}

// A normal end whose last buffered lines cannot be written is no success: the run reports the
// disk failure, and the other files are still closed with their end mark.
TEST(run_program, a_file_that_cannot_be_completed_at_a_normal_end_is_reported) {
  testing::TempDir dir;
  testing::ScopedChdir in_dir(dir.path());
  ConsoleSession session(
      [] {
        SystemCalls calls = host_system_calls();
        calls.write = [writes = 0](int fd, const void* bytes, size_t size) mutable -> ssize_t {
          if (fd != STDOUT_FILENO && ++writes == 1) return errno = ENOSPC, -1;
          return ::write(fd, bytes, size);
        };
        ScopedSystemCalls injected(calls);
        return run_program([] {
          open_channel(1, "FULL.PLT", OpenMode::write);
          open_channel(2, "OTHER.PNT", OpenMode::write);
          put_line(channel(1), {std::string_view("SP0 ;")});
          put_line(channel(2), {std::string_view("LINE 1")});
          screen_write("done");
        });
      },
      ConsoleKind::pipes);
  EXPECT_EQ(session.wait_exit(), 1);
  EXPECT_EQ(session.output(), "done\nDisk full in close_channel\n\n");
  std::string other = testing::read_file(dir.file("OTHER.PNT"));
  ASSERT_EQ(other.size(), 128u);
  EXPECT_EQ(other.substr(0, 9), std::string("LINE 1\r\n") + end_mark);
}

// Ctrl-C at the line editor and a signal while it waits: "*Break*", status 130, and the
// terminal as it was before the run.
TEST(run_program, breaks_on_ctrl_c_or_a_signal_and_restores_the_terminal) {
  for (bool by_signal : {false, true}) {
    ConsoleSession session([] { return run_program([] { ask_line("NAME: ", false, {ValueKind::text}); }); });
    ASSERT_TRUE(session.wait_for("NAME: "));
    session.send("ab");
    ASSERT_TRUE(session.wait_for("ab"));
    if (by_signal)
      session.send_signal(SIGTERM);
    else
      session.send("\x03");
    EXPECT_EQ(session.wait_exit(), 130);
    EXPECT_NE(session.screen().find("NAME: ab\n*Break*\n"), std::string::npos) << session.screen();
    termios settings{};
    ASSERT_EQ(::tcgetattr(session.terminal_fd(), &settings), 0);
    EXPECT_TRUE(settings.c_lflag & ICANON);
    EXPECT_TRUE(settings.c_lflag & ECHO);
  }
}

// Plain input that runs out ends the run with its own report and status, told apart from a break;
// a Ctrl-C byte in it is still a break.
TEST(run_program, end_of_plain_input_ends_the_run_with_its_own_status) {
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string input;
    int status;
    std::string transcript;
  };
  const auto ask_forever = [] {
    for (;;) ask_line("? ", false, {ValueKind::text});
  };
  const std::vector<Case> cases = {
      {"answers run out", ask_forever, "one\r\ntwo", 3, "? one\n? two\n? \n*End of input*\n"},
      {"key wait at the end", [] { wait_key(); }, "", 3, "*End of input*\n"},
      {"Ctrl-C byte in an answer", ask_forever, "one\x03two\n", 130, "? one\n*Break*\n"},
      {"Ctrl-C byte at a key wait", [] { wait_key(); }, "\x03", 130, "*Break*\n"},
  };
  for (const auto& c : cases) {
    ConsoleSession session([&c] { return run_program(c.run); }, ConsoleKind::pipes);
    session.send(c.input);
    session.close_input();
    EXPECT_EQ(session.wait_exit(), c.status) << c.name;
    EXPECT_EQ(session.output(), c.transcript) << c.name;
  }
}

// The programs take --help and --version and nothing else; a refused command line never starts
// the run (no screen clearing, no dialogue).
TEST(command_line, answers_help_and_version_and_refuses_other_arguments) {
  struct Case {
    std::vector<const char*> argv;
    int status;
    std::string output;  // standard output and error, as one pipe
  };
  constexpr CommandLine line{.name = "demo", .version = "1.2.3 (git abc)", .operands = {}, .help = "Does it.\n"};
  const std::string usage = "usage: demo [--help | --version]\n";
  const std::string help =
      usage + "Does it.\nExit status: 0 normal end, 1 failure, 2 bad command line, 3 end of input, 130 break.\n";
  const std::vector<Case> cases = {
      {{"demo", "--help"}, 0, help},
      {{"demo", "--version"}, 0, "demo 1.2.3 (git abc)\n"},
      {{"demo", "x", "--version"}, 2, usage},
      {{"demo", "--help", "SHEET"}, 2, usage},
      {{"demo", "--help", "--version"}, 0, help},
      {{"demo", "-h"}, 2, usage},
      {{"demo", "SHEET"}, 2, usage},
      {{"demo", ""}, 2, usage},
      {{"demo"}, 0, "ran\n"},
  };
  for (const auto& c : cases) {
    ConsoleSession session(
        [&c, &line] {
          ::dup2(STDOUT_FILENO, STDERR_FILENO);
          if (auto ended = answer_command_line(static_cast<int>(c.argv.size()), c.argv.data(), line)) return *ended;
          return run_program([] { screen_write("ran"); });
        },
        ConsoleKind::pipes);
    session.close_input();
    EXPECT_EQ(session.wait_exit(), c.status) << c.argv.back();
    EXPECT_EQ(session.output(), c.output) << c.argv.back();
  }
}

// A tool with operands has its own usage line, and its errors name it.
TEST(command_line, usage_of_a_tool_with_operands) {
  constexpr CommandLine line{.name = "sim", .version = "1", .operands = "[--baud N] SCRIPT", .help = "Sends.\n"};
  EXPECT_EQ(usage_line(line), "usage: sim [--baud N] SCRIPT");
  const char* plain[] = {"sim", "--baud", "9600", "SCRIPT"};
  EXPECT_EQ(answer_help_or_version(4, plain, line), std::nullopt);
  ConsoleSession session(
      [&line] {
        ::dup2(STDOUT_FILENO, STDERR_FILENO);
        const char* help[] = {"sim", "--help"};
        if (answer_help_or_version(2, help, line) != 0) return 1;
        return report_usage_error(line, "no script given");
      },
      ConsoleKind::pipes);
  EXPECT_EQ(session.wait_exit(), 2);
  EXPECT_EQ(session.output(),
            "usage: sim [--baud N] SCRIPT\nSends.\nsim: no script given\nusage: sim [--baud N] SCRIPT\n");
}

}  // namespace
}  // namespace mapsheet::textio
