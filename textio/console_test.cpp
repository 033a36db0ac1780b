#include "textio/console.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/pty_driver.h"
#include "textio/channels.h"
#include "textio/screen.h"
#include "textio/terminal.h"

namespace mapsheet::textio {
namespace {

using testing::ConsoleKind;
using testing::ConsoleSession;

// Shows each value after "=", so the test reads back what ask_line gave.
void show_values(const std::vector<Value>& values) {
  std::string line = "=";
  for (const Value& value : values) {
    char number[64];
    if (auto* i = std::get_if<std::int16_t>(&value)) std::snprintf(number, sizeof number, "%d", *i);
    if (auto* f = std::get_if<float>(&value)) std::snprintf(number, sizeof number, "%g", static_cast<double>(*f));
    if (auto* d = std::get_if<double>(&value)) std::snprintf(number, sizeof number, "%g", *d);
    line += std::holds_alternative<std::string>(value) ? "[" + std::get<std::string>(value) + "]" : number;
    line += ";";
  }
  screen_write(line);
  screen_new_line();
}

// A child that asks once and shows the values.
std::function<int()> asking(std::string prompt, bool question_mark, std::vector<ValueKind> kinds) {
  return [=] {
    show_values(ask_line(prompt, question_mark, kinds));
    return 0;
  };
}

TEST(ask_line_on_a_terminal, redoes_a_line_that_does_not_fit) {
  ConsoleSession session(asking("SCALE: ", false, {ValueKind::single, ValueKind::single}));
  ASSERT_TRUE(session.wait_for("SCALE: "));
  session.send("1,2,3\r");
  ASSERT_TRUE(session.wait_for("SCALE: "));
  session.send("1;2\r");
  ASSERT_TRUE(session.wait_for("SCALE: "));
  session.send("1 , 2\r");
  ASSERT_TRUE(session.wait_for("=1;2;"));
  EXPECT_EQ(session.wait_exit(), 0);
  std::string screen = session.screen();
  EXPECT_NE(screen.find("1,2,3\n?Redo from start\nSCALE: "), std::string::npos) << screen;
  EXPECT_NE(screen.find("1;2\n?Redo from start\nSCALE: "), std::string::npos) << screen;
}

TEST(ask_line_on_a_terminal, answers_a_number_out_of_range_with_overflow) {
  ConsoleSession session(asking("N", true, {ValueKind::integer}));
  ASSERT_TRUE(session.wait_for("N? "));
  session.send("40000\r");
  ASSERT_TRUE(session.wait_for("N? "));
  session.send("2.5\r");
  ASSERT_TRUE(session.wait_for("=3;"));
  EXPECT_EQ(session.wait_exit(), 0);
  EXPECT_NE(session.screen().find("N? 40000\nOverflow\n?Redo from start\nN? 2.5\n=3;"), std::string::npos)
      << session.screen();
}

TEST(ask_line_on_a_terminal, question_mark_form_with_an_empty_prompt_shows_only_the_mark) {
  ConsoleSession session(asking("", true, {ValueKind::double_}));
  ASSERT_TRUE(session.wait_for("? "));
  EXPECT_EQ(session.output(), "? ");  // nothing else before the cursor: not even a clear
  session.send("\r");
  ASSERT_TRUE(session.wait_for("=0;"));
  EXPECT_EQ(session.wait_exit(), 0);
}

// The editing keys as the terminal sends them, end to end: what ask_line returns.
TEST(ask_line_on_a_terminal, takes_the_edited_line) {
  struct Case {
    const char* keys;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"abc\x1b[D\x1b[DX\r", "=[aXc];"},
      {"abc\x1b[D\x1b[D\x1b[2~XY\r", "=[aXYbc];"},
      {"abcd\x1b[D\x1b[D\x7f\x1b[3~\r", "=[ad];"},
      {"abcdef\x1bOD\x1bOD\x1b[1;5F\r", "=[abcd];"},
      {"old\x1bnew\r", "=[new];"},
      {"  ABC  \r", "=[ABC];"},
      {"\"A,B\"\r", "=[A,B];"},
  };
  for (const auto& c : cases) {
    ConsoleSession session(asking("NAME: ", false, {ValueKind::text}));
    ASSERT_TRUE(session.wait_for("NAME: "));
    session.send(c.keys);
    EXPECT_TRUE(session.wait_for(c.shown)) << c.keys << "\n" << session.screen();
    EXPECT_EQ(session.wait_exit(), 0);
  }
}

TEST(ask_line_on_a_terminal, lone_escape_erases_the_line) {
  ConsoleSession session(asking("NAME: ", false, {ValueKind::text}));
  ASSERT_TRUE(session.wait_for("NAME: "));
  session.send("abc");
  ASSERT_TRUE(session.wait_for("abc"));
  session.send("\x1b");
  ASSERT_TRUE(session.wait_for("   "));  // the erased characters blanked once the Esc stood alone
  session.send("z\r");
  ASSERT_TRUE(session.wait_for("=[z];"));
  EXPECT_EQ(session.wait_exit(), 0);
}

TEST(ask_line_on_a_terminal, refuses_keys_with_the_bell) {
  ConsoleSession session(asking("X: ", false, {ValueKind::text}));
  ASSERT_TRUE(session.wait_for("X: "));
  session.send("a\x1b[Ab\r");
  ASSERT_TRUE(session.wait_for("=[ab];"));
  EXPECT_NE(session.output().find("a\a"), std::string::npos);
  EXPECT_EQ(session.wait_exit(), 0);
}

// What a terminal shows after the bytes: printable characters, CR, LF, BEL, cursor up (CSI n A)
// and column (CSI n G), erasing (CSI 2 J) and home (CSI H); the few the console sends. Rows grow
// as needed; the cursor waits at the 80th column until the next character, as xterm's does.
std::vector<std::string> rendered(const std::string& bytes) {
  std::vector<std::string> rows(1, std::string(screen_width, ' '));
  std::size_t row = 0;
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      if (++row == rows.size()) rows.emplace_back(screen_width, ' ');
    } else if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = bytes.find_first_of("ABCDGHJ", i + 2);
      int n = std::atoi(bytes.substr(i + 2, end - i - 2).c_str());
      if (bytes[end] == 'A') row -= std::min<std::size_t>(row, static_cast<std::size_t>(n ? n : 1));
      if (bytes[end] == 'G') column = static_cast<std::size_t>(n ? n - 1 : 0);
      if (bytes[end] == 'H') row = column = 0;
      if (bytes[end] == 'J') rows.assign(rows.size(), std::string(screen_width, ' '));
      i = end;
    } else if (static_cast<unsigned char>(c) >= 32) {
      if (column == static_cast<std::size_t>(screen_width)) {
        column = 0;
        if (++row == rows.size()) rows.emplace_back(screen_width, ' ');
      }
      rows[row][column++] = c;
    }
  }
  for (auto& r : rows) r.erase(r.find_last_not_of(' ') + 1);
  return rows;
}

TEST(ask_line_on_a_terminal, edits_a_line_longer_than_the_screen) {
  ConsoleSession session([] {
    std::string text = std::get<std::string>(ask_line("LONG: ", false, {ValueKind::text})[0]);
    std::string shown = "=";
    shown.append(std::to_string(text.size())).append(text, 68, 6).append(";");
    screen_write(shown);
    screen_new_line();
    return 0;
  });
  ASSERT_TRUE(session.wait_for("LONG: "));
  // 100 characters, 10 taken back, then back across the row break to insert two.
  std::string keys = std::string(100, 'x') + std::string(10, '\x7f');
  for (int i = 0; i < 20; ++i) keys += "\x1b[D";
  session.send(keys + "\x1b[2~ab\r");
  ASSERT_TRUE(session.wait_for("=92xxabxx;"));
  EXPECT_EQ(session.wait_exit(), 0);
  std::vector<std::string> expected = {"LONG: " + std::string(70, 'x') + "ab" + std::string(2, 'x'),
                                       std::string(18, 'x'), "=92xxabxx;", ""};
  EXPECT_EQ(rendered(session.output()), expected);
}

TEST(ask_line_on_a_terminal, redraws_what_editing_keys_changed) {
  struct Case {
    const char* keys;
    const char* row;
  };
  const std::vector<Case> cases = {
      {"abcdef\x1b[D\x1b[D\x1b[D\x1b[1;5F\r", "N: abc"},
      {"abcdef\x1b[D\x1b[D\x7f\x1b[3~\r", "N: abcf"},
      {"abc\x1b[D\x1b[D\x1b[2~XY\r", "N: aXYbc"},
      {"abc\x1bxy\r", "N: xy"},
      {"a\tb\r", "N: a    b"},
  };
  for (const auto& c : cases) {
    ConsoleSession session(asking("N: ", false, {ValueKind::text}));
    ASSERT_TRUE(session.wait_for("N: "));
    session.send(c.keys);
    EXPECT_EQ(session.wait_exit(), 0);
    std::vector<std::string> rows = rendered(session.output());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], c.row) << c.keys;
  }
}

TEST(ask_line_on_a_terminal, restores_the_terminal_after_the_entry) {
  ConsoleSession session(asking("X: ", false, {ValueKind::text}));
  ASSERT_TRUE(session.wait_for("X: "));
  session.send("a\r");
  ASSERT_TRUE(session.wait_for("=[a];"));
  EXPECT_EQ(session.wait_exit(), 0);
  termios settings{};
  ASSERT_EQ(::tcgetattr(session.terminal_fd(), &settings), 0);
  EXPECT_TRUE(settings.c_lflag & ICANON);
  EXPECT_TRUE(settings.c_lflag & ECHO);
  EXPECT_TRUE(settings.c_lflag & ISIG);
}

TEST(wait_key_on_a_terminal, takes_one_key_without_echo) {
  ConsoleSession session([] {
    RawMode raw;  // as wait_key puts it, before the test types
    screen_write("ready");
    int first = wait_key();
    int second = wait_key();
    int third = wait_key();
    std::string shown = "=";
    shown.append(std::to_string(first)).append(",").append(std::to_string(second)).append(",");
    shown.append(std::to_string(third)).append(";");
    screen_write(shown);
    screen_new_line();
    return 0;
  });
  ASSERT_TRUE(session.wait_for("ready"));
  session.send("q\x1b[D\r");
  ASSERT_TRUE(session.wait_for("=113,0,13;"));
  EXPECT_EQ(session.wait_exit(), 0);
  EXPECT_EQ(session.screen().find('q'), std::string::npos);
}

TEST(screen_on_a_terminal, breaks_lines_after_the_80th_column) {
  ConsoleSession session([] {
    screen_write(std::string(50, 'a'));
    screen_write(std::string(35, 'b'));
    screen_write("|");
    bool at_column_6 = screen_column() == 6;
    screen_new_line();
    screen_write(at_column_6 ? "ok" : "wrong column");
    screen_new_line();
    return 0;
  });
  EXPECT_EQ(session.wait_exit(), 0);
  EXPECT_EQ(session.screen(), std::string(50, 'a') + std::string(30, 'b') + "\n" + std::string(5, 'b') + "|\nok\n");
}

TEST(clear_screen, sends_the_terminal_clear_or_starts_a_fresh_transcript_line) {
  ConsoleSession terminal([] {
    screen_write("ab");
    clear_screen();
    screen_write(screen_column() == 0 ? "c" : "wrong column");
    return 0;
  });
  EXPECT_EQ(terminal.wait_exit(), 0);
  EXPECT_EQ(terminal.output(), "ab\x1b[H\x1b[2J" "c");

  ConsoleSession transcript(
      [] {
        screen_write("ab");
        clear_screen();
        clear_screen();
        screen_write("c");
        return 0;
      },
      ConsoleKind::pipes);
  EXPECT_EQ(transcript.wait_exit(), 0);
  EXPECT_EQ(transcript.output(), "ab\nc");
}

// Standard input not a terminal: each line is one entry, echoed as typed.
TEST(ask_line_from_plain_lines, reads_each_line_as_an_entry_and_echoes_it) {
  ConsoleSession session(
      [] {
        show_values(ask_line("A: ", false, {ValueKind::single, ValueKind::single}));
        show_values(ask_line("B: ", false, {ValueKind::text}));
        show_values(ask_line("C: ", false, {ValueKind::text}));
        int key = wait_key();
        show_values(ask_line("D: ", false, {ValueKind::integer}));
        int enter = wait_key();  // CR LF: one Enter, the LF is not the next answer
        show_values(ask_line("E: ", false, {ValueKind::integer}));
        screen_write("keys " + std::to_string(key) + " " + std::to_string(enter));
        screen_new_line();
        return 0;
      },
      ConsoleKind::pipes);
  session.send("1,2,3\r\n1,2\r\nx\ty\n\x01z\x1b\nK7\r\n\r\n8\n");
  session.close_input();
  EXPECT_EQ(session.wait_exit(), 0);
  EXPECT_EQ(session.output(),
            "A: 1,2,3\n?Redo from start\nA: 1,2\n=1;2;\n"
            "B: x    y\n=[x    y];\n"  // the tab became blanks to column 8, and the echo shows them
            "C: z\n=[z];\n"
            "D: 7\n=7;\nE: 8\n=8;\nkeys 75 13\n");
}

// The prompts and KYBD: read standard input through one reader: what one has read ahead is the
// other's next input, never lost between them.
TEST(ask_line_from_plain_lines, shares_standard_input_with_the_keyboard_channel) {
  ConsoleSession session(
      [] {
        show_values(ask_line("A: ", false, {ValueKind::text}));
        open_channel(8, "KYBD:", OpenMode::read);
        screen_write(std::string("[").append(read_line(8)).append("]"));
        screen_new_line();
        show_values(ask_line("B: ", false, {ValueKind::text}));
        return 0;
      },
      ConsoleKind::pipes);
  session.send("first\r\nsecond\r\nthird\n");
  session.close_input();
  EXPECT_EQ(session.wait_exit(), 0);
  EXPECT_EQ(session.output(), "A: first\n=[first];\n[second]\nB: third\n=[third];\n");
}

}  // namespace
}  // namespace mapsheet::textio
