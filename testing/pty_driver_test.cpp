/*
 * Checks ConsoleSession against real children: a shell on a terminal, children that fail to start,
 * die by a signal or throw, and a byte counter on pipes. Each test ends with wait_exit(), which
 * also drains the output that the later checks look at.
 */
#include "testing/pty_driver.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "testing/temp_dir.h"

namespace mapsheet::testing {
namespace {

TEST(ConsoleSession, runs_a_program_on_a_terminal_with_its_settings_and_directory) {
  TempDir dir;
  ConsoleSession session(ProgramLaunch{
      {"/bin/sh", "-c", "test -t 0 && test -t 1 && printf 'name? '; read x; echo \"$x $GREETING $(pwd)\"; exit 3"},
      {"GREETING=hello"},
      dir.path()});
  ASSERT_TRUE(session.wait_for("name? "));
  // The terminal's default input mode turns this CR into the LF that the shell's read waits for.
  session.send("ada\r");
  EXPECT_EQ(session.wait_exit(), 3);
  // The terminal echoes the typed line itself (cooked mode); its line ends arrive as CR LF.
  EXPECT_NE(session.screen().find("ada\nada hello " + dir.path() + "\n"), std::string::npos) << session.output();
}

TEST(ConsoleSession, reports_how_a_child_ended) {
  ConsoleSession missing(ProgramLaunch{{"/nonexistent/program"}, {}, {}});
  EXPECT_EQ(missing.wait_exit(), 127);

  ConsoleSession killed([] {
    ::raise(SIGTERM);
    return 0;
  });
  EXPECT_EQ(killed.wait_exit(), 128 + SIGTERM);

  ConsoleSession throwing([]() -> int { throw 1; });
  EXPECT_EQ(throwing.wait_exit(), 99);
}

TEST(ConsoleSession, pipes_reach_the_end_of_input_when_closed) {
  ConsoleSession session(
      [] {
        char c;
        int count = 0;
        while (::read(0, &c, 1) == 1) ++count;
        std::printf("%d bytes\n", count);
        return 0;
      },
      ConsoleKind::pipes);
  session.send("abc");
  // Must precede wait_exit(): the child counts until read() reports the end of input.
  session.close_input();
  EXPECT_EQ(session.wait_exit(), 0);
  // The raw output can be compared here because a pipe leaves LF as it is.
  EXPECT_EQ(session.output(), "3 bytes\n");
  EXPECT_EQ(session.terminal_fd(), -1);
}

}  // namespace
}  // namespace mapsheet::testing
