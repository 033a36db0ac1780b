/*
 * Feeds the line editor raw key bytes and checks the text, the number of refused keys and how the
 * entry ended. The tests share one helper, which takes bytes from a string instead of a terminal,
 * decodes them into keys and applies these to a single entry. It stops at Enter, at a break or
 * when the bytes run out, so a test that expects an entered line has to send "\r" itself.
 */
#include "textio/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mapsheet::textio {
namespace {

constexpr const char* left = "\x1b[D";
constexpr const char* right = "\x1b[C";
constexpr const char* end = "\x1b[F";
// The 5 after the semicolon is the Ctrl modifier in xterm-style key sequences.
constexpr const char* ctrl_end = "\x1b[1;5F";
constexpr const char* ins = "\x1b[2~";
constexpr const char* del = "\x1b[3~";
constexpr const char* up = "\x1b[A";
constexpr const char* home = "\x1b[H";

struct EditResult {
  std::string text;
  // Counts keys, not bytes: the two bytes of a UTF-8 letter are expected to add one.
  int refusals = 0;
  bool entered = false;
  bool break_requested = false;
};

// Feeds the keys (as a terminal sends them) to an entry that began at `start_column`.
EditResult edit(const std::string& keys, int start_column = 0, std::string initial = {}) {
  LineEntry entry;
  entry.text = std::move(initial);
  // The cursor starts behind the initial text, as if it had just been typed, so one left from
  // there reaches the last character.
  entry.cursor = entry.text.size();
  entry.start_column = start_column;
  std::size_t at = 0;
  ByteSource source = [&keys, &at](int timeout_ms) {
    // The cast keeps a byte such as 0xc3 from turning negative where char is signed.
    if (at < keys.size()) return ByteRead{ByteRead::Status::byte, static_cast<unsigned char>(keys[at++])};
    // Once the keys run out, a negative timeout reports the end and any other a timeout, so
    // neither read can hang the test.
    return ByteRead{timeout_ms < 0 ? ByteRead::Status::end : ByteRead::Status::timeout, 0};
  };
  KeyDecoder decoder;
  EditResult result;
  for (;;) {
    Key key = decode_key(decoder, source);
    if (key.kind == KeyKind::end_of_input) break;
    EditOutcome outcome = apply_key(entry, key);
    if (outcome == EditOutcome::refused) ++result.refusals;
    if (outcome == EditOutcome::entered) result.entered = true;
    if (outcome == EditOutcome::break_requested) result.break_requested = true;
    if (outcome == EditOutcome::entered || outcome == EditOutcome::break_requested) break;
  }
  result.text = entry.text;
  return result;
}

// Takes std::string parts because two character pointers cannot be joined with +.
std::string cat(std::initializer_list<std::string> parts) {
  std::string all;
  for (const auto& p : parts) all += p;
  return all;
}

struct EditCase {
  const char* name;
  std::string keys;
  std::string text;
  int refusals = 0;
};

TEST(line_editor, edits_by_the_keys) {
  // The non-ascii literal is split before "b" because a hex escape would take that letter as
  // another digit. In the case with four lefts, "abX" has its cursor at 3, the fourth left stays
  // at 0, and Y replaces the a.
  const std::vector<EditCase> cases = {
      {"replace mode by default", cat({"abc", left, left, "X"}), "aXc"},
      {"ins inserts before the cursor", cat({"abc", left, left, ins, "XY"}), "aXYbc"},
      {"ins again switches back", cat({"abc", left, left, ins, ins, "X"}), "aXc"},
      {"left ends insert mode", cat({"abcd", left, ins, left, "X"}), "abXd"},
      {"right ends insert mode", cat({"abcd", left, left, left, ins, right, "X"}), "abXd"},
      {"end ends insert mode", cat({"abc", left, left, ins, end, "X"}), "abcX"},
      {"esc ends insert mode", cat({"abc", ins, "\x1b", "x", left, "Y"}), "Y"},
      {"backspace and del", cat({"abcd", left, left, "\x7f", del}), "ad"},
      {"backspace at the start does nothing", cat({"ab", left, left, "\x7f", "X"}), "Xb"},
      {"del at the end does nothing", cat({"ab", del}), "ab"},
      {"cursor stays within the line", cat({"ab", right, right, "X", left, left, left, left, "Y"}), "YbX"},
      {"ctrl-end erases to the end", cat({"abcdef", left, left, left, ctrl_end, "X"}), "abcX"},
      {"lone esc erases the line", cat({"abc", "\x1b"}), ""},
      {"esc then typing", cat({"abc", "\x1b", "de"}), "de"},
      {"tab to the next stop", "ab\tc", "ab      c"},
      {"tab at a stop writes eight", "abcdefgh\tc", "abcdefgh        c"},
      {"up, home and control keys refused", cat({"ab", up, home, "\x01", "c"}), "abc", 3},
      {"down and the ctrl moves refused", cat({"ab", left, "\x1b[B", "\x1b[1;5D", "\x1b[1;5C", "\x1b[1;5H", "X"}), "aX", 4},
      {"non-ascii refused", "a\xc3\xa9" "b", "ab", 1},
  };
  for (const auto& c : cases) {
    EditResult result = edit(c.keys + "\r");
    EXPECT_EQ(result.text, c.text) << c.name;
    EXPECT_EQ(result.refusals, c.refusals) << c.name;
    EXPECT_TRUE(result.entered) << c.name;
  }
}

TEST(line_editor, tab_stops_count_from_the_screen_column) {
  EXPECT_EQ(edit("\tx\r", 3).text, "     x");  // column 3 to column 8
  EXPECT_EQ(edit("\tx\r", 8).text, "        x");
}

TEST(line_editor, holds_at_most_255_characters) {
  const std::string full(longest_entry, 'a');
  EXPECT_EQ(edit("b\r", 0, full).refusals, 1);
  EXPECT_EQ(edit("b\r", 0, full).text, full);
  // Inserting would lengthen the full entry even in its middle, so it is refused, while replacing
  // there is not.
  EXPECT_EQ(edit(cat({left, ins, "b\r"}), 0, full).refusals, 1);
  EditResult replaced = edit(cat({left, "b\r"}), 0, full);  // replacing inside a full line is fine
  EXPECT_EQ(replaced.refusals, 0);
  EXPECT_EQ(replaced.text, std::string(longest_entry - 1, 'a') + "b");
  // The next stop after column 252 is 256, four blanks away with room for three: the entry fills
  // to 255 and the tab counts as one refusal.
  EditResult tabbed = edit("\t\r", 0, std::string(longest_entry - 3, 'a'));
  EXPECT_EQ(tabbed.refusals, 1);
  EXPECT_EQ(tabbed.text.size(), longest_entry);
}

TEST(line_editor, enter_takes_the_whole_line_and_ctrl_c_breaks) {
  // Enter comes with the cursor at 1, and the characters behind it must still be kept.
  EditResult entered = edit(cat({"abc", left, left, "\r"}));
  EXPECT_TRUE(entered.entered);
  EXPECT_EQ(entered.text, "abc");
  EXPECT_TRUE(edit("ab\x03").break_requested);
}

}  // namespace
}  // namespace mapsheet::textio
