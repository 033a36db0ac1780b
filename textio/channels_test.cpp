#include "textio/channels.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "testing/failure_of.h"
#include "testing/fault_calls.h"
#include "testing/pty_driver.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/text_bytes.h"
#include "textio/device.h"
#include "textio/failure.h"
#include "textio/system_calls.h"
#include "textio/screen.h"

namespace mapsheet::textio {
namespace {

using testing::closed_bytes;
using testing::failure_of;
using testing::file_exists;
using testing::read_file;
using testing::ScopedChdir;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Tests may leave channels open, even after a failed assertion: the next test gets its numbers
// free again.
class Channels : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so the channels are closed while the temporary
  // directory is still there. Clearing the device opener also matters to open_failures, whose
  // COM1: case gets 68 only while no opener is registered.
  void TearDown() override {
    close_all_channels();
    set_device_opener(nullptr);
    reset_failure_state();
  }
  // Must stay declared before in_dir, which is built from its path. Destruction runs the other way
  // round, so the change of directory ends before the directory object goes.
  TempDir dir;
  ScopedChdir in_dir{dir.path()};
};

// A file replaced whole: written under a temporary name beside it and renamed over it once
// committed; dropped (a run ended before the end, a failing write, sync or rename), the file stays
// as it was and nothing is left beside it.
TEST_F(Channels, a_replacement_takes_the_files_place_only_when_committed) {
  using testing::Call;
  const std::string old_file = closed_bytes("OLD 1\r\nOLD 2\r\n");
  const std::string new_file = closed_bytes("NEW 1\r\n");
  struct Case {
    const char* what;
    bool commit;
    std::optional<testing::Fault> fault;
    int failure;
  };
  const Case cases[] = {
      {"committed", true, std::nullopt, 0},
      {"closed without a commit", false, std::nullopt, 0},
      {"a full disk at the sync", true, testing::Fault{.call = Call::write, .nth = 1, .error = ENOSPC, .path_part = {}},
       failure_codes::disk_full},
      {"a failing sync", true, testing::Fault{.call = Call::fsync, .nth = 1, .error = EIO, .path_part = {}},
       failure_codes::disk_media_error},
      {"a failing rename", true, testing::Fault{.call = Call::rename, .nth = 1, .error = EIO, .path_part = {}},
       failure_codes::disk_media_error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir.file("BASE.DEF"), old_file);
    open_channel(4, "BASE.DEF", OpenMode::replace);
    put_line(channel(4), {std::string_view("NEW 1")});
    EXPECT_EQ(read_file(dir.file("BASE.DEF")), old_file);  // untouched while it is written
    std::optional<testing::ScopedFault> fault;
    if (c.fault) fault.emplace(*c.fault);
    if (c.commit) EXPECT_EQ(failure_of([] { commit_channel(4); }), c.failure);
    else close_channel(4);
    fault.reset();
    EXPECT_FALSE(channel_is_open(4));
    EXPECT_EQ(read_file(dir.file("BASE.DEF")), c.commit && c.failure == 0 ? new_file : old_file);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
  }
  EXPECT_EQ(failure_of([] {
              open_channel(5, "PLAIN.TXT", OpenMode::write);
              commit_channel(5);
            }),
            failure_codes::bad_file_number);
}

// One writer at a time: a file another program holds locked is refused with 55 and the caller's
// note before anything of it changes, whether it was to be emptied or appended to; readers go on
// reading it meanwhile, and the lock goes with the channel's close.
TEST_F(Channels, a_locked_channel_keeps_a_second_writer_off_but_never_a_reader) {
  const std::string earlier = closed_bytes("KEPT\r\n");
  write_file(dir.file("SHEET.PNT"), earlier);
  {
    const int other = ::open(dir.file("SHEET.PNT").c_str(), O_RDWR);  // another program's lock
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    for (const OpenMode mode : {OpenMode::write, OpenMode::append}) {
      try {
        open_locked_channel(2, "SHEET.PNT", mode, "sheet SHEET is being written");
        ADD_FAILURE() << "opened a locked file";
      } catch (const UntrappedFailure& failure) {
        EXPECT_EQ(failure.code, failure_codes::file_already_open);
        EXPECT_EQ(failure.note, "sheet SHEET is being written");
      }
      EXPECT_FALSE(channel_is_open(2));
      EXPECT_EQ(read_file(dir.file("SHEET.PNT")), earlier);
    }
    open_channel(3, "SHEET.PNT", OpenMode::read);
    EXPECT_EQ(read_line(3), "KEPT");
    close_channel(3);
    ::close(other);
  }
  open_locked_channel(2, "SHEET.PNT", OpenMode::write, "");
  const int other = ::open(dir.file("SHEET.PNT").c_str(), O_RDWR);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);  // held while the channel is open
  close_channel(2);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
  EXPECT_EQ(read_file(dir.file("SHEET.PNT")), closed_bytes(""));
}

// A number that is not negative starts with a blank and each number is followed by one, so -7 and
// 0 give "-7 " and " 0 ", which meet as two blanks. Only the item with ends_line set adds CR LF;
// the items before it share its line.
TEST_F(Channels, written_file_is_lines_then_one_end_mark_in_whole_blocks) {
  open_channel(1, "OUT.TXT", OpenMode::write);
  put_item(channel(1), std::int16_t{-7});
  put_item(channel(1), 0.0);
  put_item(channel(1), 45.5f);
  put_item(channel(1), -93.25, true);
  put_line(channel(1), {std::string_view("EOD")});
  // The picture's number part is ten characters wide: 1234.567 rounds to 1234.57, seven
  // characters, and gets three blanks in front, which follow the blank already in "AREA = ".
  put_picture(channel(1), "AREA = #######.##", 1234.567);
  // Well over the 80 columns at which the screen and printer would start a new line.
  const std::string wide(200, 'W');
  put_line(channel(1), {std::string_view(wide)});  // disk lines never break by themselves
  close_channel(1);
  EXPECT_EQ(read_file("OUT.TXT"), closed_bytes("-7  0  45.5 -93.25 \r\nEOD\r\nAREA =    1234.57\r\n" + wide + "\r\n"));
}

TEST_F(Channels, file_closed_without_lines_still_gets_its_end_mark) {
  for (OpenMode mode : {OpenMode::write, OpenMode::append}) {
    // Without this the append pass would find the file the write pass had just completed, and
    // would no longer test a missing file.
    std::remove("EMPTY.TXT");
    open_channel(3, "EMPTY.TXT", mode);
    close_channel(3);
    EXPECT_EQ(read_file("EMPTY.TXT"), closed_bytes(""));
  }
}

TEST_F(Channels, write_replaces_an_existing_file) {
  write_file("OLD.TXT", "OLD LINE\r\n\x1a");
  open_channel(1, "OLD.TXT", OpenMode::write);
  put_line(channel(1), {std::string_view("NEW")});
  close_channel(1);
  EXPECT_EQ(read_file("OLD.TXT"), closed_bytes("NEW\r\n"));
}

TEST_F(Channels, append_continues_where_the_text_ends) {
  const std::string old_lines(150, 'x');  // the end mark stands in the second block
  struct Case {
    const char* name;
    bool exists;
    std::string before;
    std::string text_before;
    const char* new_line = "NEW\r\n";
  };
  const std::vector<Case> cases = {
      {"missing file", false, "", ""},
      {"empty file", true, "", ""},
      {"written by the system", true, closed_bytes("A\r\n" + old_lines + "\r\n"), "A\r\n" + old_lines + "\r\n"},
      {"left by a killed run", true, "A\r\nB\r\n", "A\r\nB\r\n"},
      {"no mark, NUL padding", true, std::string("A\r\n\0\0\0", 6), "A\r\n"},
      {"mark before a block of NUL", true, "A\r\n\x1a" + std::string(252, '\0'), "A\r\n"},
      // Readers end the text at the first end mark: what follows it (a foreign tail running into a
      // later block) is no text, and a line after it would be read by none.
      {"mark before a tail of other bytes", true, "A\r\n\x1a" + std::string(200, 'z'), "A\r\n"},
      // Readers take LF alone as the line end of a text without CR: a CR LF after it would make
      // them read its earlier lines as one.
      {"LF alone ending the lines", true, "A\nB\n", "A\nB\n", "NEW\n"},
      {"LF alone, closed by the system", true, closed_bytes("A\n"), "A\n", "NEW\n"},
      {"a line without any line end", true, "A", "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("LOG.TXT");
    if (c.exists) write_file("LOG.TXT", c.before);
    open_channel(2, "LOG.TXT", OpenMode::append);
    put_line(channel(2), {std::string_view("NEW")});
    close_channel(2);
    EXPECT_EQ(read_file("LOG.TXT"), closed_bytes(c.text_before + c.new_line));
  }
}

TEST_F(Channels, killed_run_keeps_its_lines_and_the_next_run_appends_after_them) {
  // The child has its own copy of the channel table, so channel 1 opened there stays free in the
  // parent.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    open_channel(1, "REC.PNT", OpenMode::append);
    // Needed for the lines to survive: _exit runs no destructors, so lines still in the writer's
    // buffer would be lost.
    set_write_through(1, true);
    put_line(channel(1), {std::string_view("LINE 1")});
    put_line(channel(1), {std::string_view("LINE 2")});
    ::_exit(0);  // killed: no close, no end mark
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The bare lines, with neither end mark nor block padding, since those are written by a close.
  EXPECT_EQ(read_file("REC.PNT"), "LINE 1\r\nLINE 2\r\n");

  open_channel(1, "REC.PNT", OpenMode::append);
  put_line(channel(1), {std::string_view("LINE 3")});
  close_channel(1);
  open_channel(1, "REC.PNT", OpenMode::read);
  for (const char* line : {"LINE 1", "LINE 2", "LINE 3"}) EXPECT_EQ(read_line(1), line);
  EXPECT_EQ(failure_of([] { read_line(1); }), failure_codes::input_past_end);
}

// std::exit destroys static objects, among them the channel table, whose destructor completes the
// open files; _exit in the test above skips that. Neither call destroys the child's copy of the
// fixture, so the directory is still there for the parent to read.
TEST_F(Channels, exit_without_closing_still_completes_written_files) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    open_channel(1, "PLOT.PLT", OpenMode::write);
    put_line(channel(1), {std::string_view("SP0 ;")});
    std::exit(0);  // buffered, never closed
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(read_file("PLOT.PLT"), closed_bytes("SP0 ;\r\n"));
}

TEST_F(Channels, short_names_map_to_host_files) {
  TempDir drive;
  // Drive letters are mapped to host directories through the environment; the name below uses a
  // small b, so the letter's case must not matter.
  ScopedEnv drive_b("MAPSHEET_DRIVE_B", drive.path());
  open_channel(1, "b:Sheet.pnt", OpenMode::write);  // creating keeps the name as written
  close_channel(1);
  EXPECT_TRUE(file_exists(drive.file("Sheet.pnt")));

  write_file("BASE.DEF", "1,2\r\n");
  open_channel(2, "base.def", OpenMode::read);  // reading finds it in another letter case
  EXPECT_EQ(read_line(2), "1,2");
  close_channel(2);
  open_channel(2, "Base.Def", OpenMode::append);  // and appending continues it
  close_channel(2);
  // One entry means that appending to Base.Def went into BASE.DEF and created no second file.
  // Sheet.pnt does not count here, as it went to the other directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
  EXPECT_EQ(read_file("BASE.DEF"), closed_bytes("1,2\r\n"));

  // A name of twelve characters without a dot is split after the eighth: LONGNAME, then XYZ as the
  // extension, and the W is dropped. With a dot written, a part that is too long is refused
  // instead, as NINECHARS.TXT shows in open_failures.
  open_channel(3, "LONGNAMEXYZW", OpenMode::write);
  close_channel(3);
  EXPECT_TRUE(file_exists("LONGNAME.XYZ"));
}

TEST_F(Channels, open_failures) {
  // Keeps number 5 taken for the case that expects 55. The number is checked before the name is
  // parsed, so B.TXT is never created.
  open_channel(5, "A.TXT", OpenMode::write);
  struct Case {
    int number;
    const char* name;
    OpenMode mode;
    int code;
  };
  const std::vector<Case> cases = {
      {0, "X.TXT", OpenMode::write, failure_codes::bad_file_number},
      {128, "X.TXT", OpenMode::write, failure_codes::bad_file_number},
      {5, "B.TXT", OpenMode::write, failure_codes::file_already_open},
      {6, ":X", OpenMode::write, failure_codes::bad_file_number},
      {6, "COM3:", OpenMode::device, failure_codes::bad_file_number},
      {6, ".PROFILE", OpenMode::read, failure_codes::bad_file_number},
      {6, "NINECHARS.TXT", OpenMode::write, failure_codes::bad_file_number},
      {6, "A\tB", OpenMode::write, failure_codes::bad_file_number},
      {6, "../ETC", OpenMode::write, failure_codes::bad_file_number},
      {6, "SUB/X", OpenMode::write, failure_codes::bad_file_number},
      {6, "MY FILE", OpenMode::write, failure_codes::bad_file_number},
      {6, "", OpenMode::write, failure_codes::bad_file_number},
      {6, "MISSING.DEF", OpenMode::read, failure_codes::file_not_found},
      {6, "COM1:9600,N,8,1", OpenMode::device, failure_codes::device_unavailable},  // no serial layer
      {6, "Q:X.TXT", OpenMode::write, failure_codes::disk_not_ready},                // drive not set up
      {6, "C.TXT", OpenMode::device, failure_codes::bad_file_mode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { open_channel(c.number, c.name, c.mode); }), c.code);
    // The cases on number 6 depend on each other here: had a failed open left 6 taken, the next
    // one would get 55 instead of its own code.
    EXPECT_FALSE(channel_is_open(6));
  }
  EXPECT_TRUE(channel_is_open(5));
}

// Creating or appending to a file that another channel reads or writes would destroy or interleave
// it, whatever letter case names it; reading it on a second channel is harmless.
TEST_F(Channels, a_file_open_on_one_channel_is_never_created_or_appended_on_another) {
  write_file("ANSWERS.TXT", "Y\r\n");
  open_channel(1, "ANSWERS.TXT", OpenMode::read);
  open_channel(3, "OUT.TXT", OpenMode::write);
  put_line(channel(3), {std::string_view("KEPT")});
  const struct {
    const char* name;
    OpenMode mode;
  } refused[] = {{"ANSWERS.TXT", OpenMode::write}, {"answers.txt", OpenMode::write}, {"Answers.Txt", OpenMode::append},
                 {"OUT.TXT", OpenMode::write},     {"out.txt", OpenMode::append}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { open_channel(2, c.name, c.mode); }), failure_codes::file_already_open);
    EXPECT_FALSE(channel_is_open(2));
  }
  // The refusal must come before the file is opened for writing, as opening it that way would
  // already have emptied it.
  EXPECT_EQ(read_file("ANSWERS.TXT"), "Y\r\n");

  open_channel(2, "answers.txt", OpenMode::read);
  // Both channels get the first line, so each keeps its own reading position in the shared file.
  EXPECT_EQ(read_line(2), "Y");
  EXPECT_EQ(read_line(1), "Y");
  open_channel(4, "out.txt", OpenMode::read);
  close_channel(3);
  EXPECT_EQ(read_file("OUT.TXT"), closed_bytes("KEPT\r\n"));

  // Once no other channel has it, it may be written again.
  close_channel(1);
  // Both readers have to be gone before the append below, since either one alone would still make
  // it fail with 55.
  close_channel(2);
  open_channel(5, "ANSWERS.TXT", OpenMode::append);
  close_channel(5);
  EXPECT_EQ(read_file("ANSWERS.TXT"), closed_bytes("Y\r\n"));
}

// The two wrong directions give different codes: writing to a reading channel is 54, while reading
// from a writing channel is 62, as if its input had run out. A number that is not open gives 52
// both ways.
TEST_F(Channels, wrong_direction_and_closed_numbers) {
  write_file("IN.TXT", "1\r\n");
  open_channel(1, "IN.TXT", OpenMode::read);
  open_channel(2, "OUT.TXT", OpenMode::write);
  EXPECT_EQ(failure_of([] { put_item(channel(1), std::string_view("X")); }), failure_codes::bad_file_mode);
  EXPECT_EQ(failure_of([] { read_line(2); }), failure_codes::input_past_end);
  EXPECT_EQ(failure_of([] { put_item(channel(9), std::string_view("X")); }), failure_codes::bad_file_number);
  EXPECT_EQ(failure_of([] { read_fields(9, {ValueKind::integer}); }), failure_codes::bad_file_number);
  close_channel(9);    // not open: ignored
  close_channel(200);  // out of range: ignored
  // The refused write at the start took nothing from channel 1, so its first field is still there.
  EXPECT_EQ(read_fields(1, {ValueKind::integer}), std::vector<Value>{Value{std::int16_t{1}}});
}

// Fields, then the rest as whole lines, read straight through; each with the channel position
// before it, so that reading again from any of those positions can be compared.
struct ReadThrough {
  // Runs parallel to values, entry i being the offset before value i. Both have one entry more
  // than there are kinds, for the line read last.
  std::vector<std::uint64_t> positions;
  std::vector<Value> values;
  // The offset after the last line, where the text ends.
  std::uint64_t end = 0;
};

// Works only on a text with exactly one line left after the fields, because the read after that
// line is expected to give 62.
ReadThrough read_through(int number, std::span<const ValueKind> kinds) {
  ReadThrough read;
  for (ValueKind kind : kinds) {
    read.positions.push_back(channel_position(number));
    read.values.push_back(read_one_field(number, kind));
  }
  read.positions.push_back(channel_position(number));
  read.values.emplace_back(read_line(number));
  read.end = channel_position(number);
  EXPECT_EQ(failure_of([&] { read_line(number); }), failure_codes::input_past_end);
  return read;
}

TEST_F(Channels, reading_from_a_position_gives_what_reading_through_gave) {
  // A number ended by blanks holds the next character as look-ahead; NULs stand inside fields and
  // between them; the text ends at the first end mark, with more text behind it.
  std::string bytes = "10,ABC\r\n  2";
  // Added as a single character, because appending a literal stops at its first NUL, and a \0
  // written directly before the digit 0 would be read as one octal escape.
  bytes += '\0';
  bytes += "0  30\r\n\"Q,";
  bytes += '\0';
  bytes += "R\"\r\n";
  bytes.append(2, '\0');
  bytes += "LAST LINE\r\n\x1a" "JUNK\r\n";
  write_file("REC.SAF", bytes);
  const std::vector<ValueKind> kinds = {ValueKind::integer, ValueKind::text, ValueKind::integer,
                                        ValueKind::integer, ValueKind::text};
  open_channel(1, "REC.SAF", OpenMode::read);
  const ReadThrough through = read_through(1, kinds);
  // The NUL between 2 and 0 does not split the number, which comes out as 20, and the comma and
  // NUL within the quotes leave Q,R.
  EXPECT_EQ(through.values, (std::vector<Value>{std::int16_t{10}, std::string("ABC"), std::int16_t{20},
                                                std::int16_t{30}, std::string("Q,R"), std::string("LAST LINE")}));
  // The mark is at offset 40, so neither it nor the JUNK behind it counts as read.
  EXPECT_EQ(through.end, bytes.find('\x1a'));

  // From every position, in an order that jumps back and forth, on a second channel of the file.
  open_channel(2, "rec.saf", OpenMode::read);
  // All six positions are used. Position 5 lies after the last field, so the inner loop does
  // nothing and only the line is read.
  for (std::size_t start : {3u, 0u, 5u, 1u, 4u, 2u}) {
    SCOPED_TRACE(start);
    // Seeking also drops the look-ahead character; one kept from the previous round would be
    // delivered ahead of the text at the new position.
    seek_channel(2, through.positions[start]);
    for (std::size_t i = start; i < kinds.size(); ++i) EXPECT_EQ(read_one_field(2, kinds[i]), through.values[i]);
    EXPECT_EQ(Value(read_line(2)), through.values.back());
    EXPECT_EQ(channel_position(2), through.end);
    EXPECT_EQ(failure_of([] { read_line(2); }), failure_codes::input_past_end);
  }
  // At the end mark, past it (the text behind it included) and past the physical end: nothing.
  for (std::uint64_t position : {through.end, through.end + 1, through.end + 3, std::uint64_t{1} << 40,
                                 ~std::uint64_t{0}}) {
    SCOPED_TRACE(position);
    // The largest position does not fit in off_t and would turn negative in a plain conversion;
    // seek_channel lowers it to the largest offset first, so it counts as past the end.
    seek_channel(2, position);
    EXPECT_EQ(failure_of([] { read_fields(2, {ValueKind::text}); }), failure_codes::input_past_end);
  }
}

TEST_F(Channels, a_position_past_an_end_mark_not_yet_read_is_the_end) {
  // A file never read before: the text behind its end mark must not be taken for text.
  const std::string lines = "A\r\n" + std::string(200'000, 'B') + "\r\n";
  // 3 + 200000 + 2 = 200005, the offset of the end mark.
  const std::uint64_t mark = lines.size();
  write_file("AREAS.SAF", lines + "\x1a" "JUNK\r\n");
  open_channel(1, "AREAS.SAF", OpenMode::read);
  // Offset 200006 is the J of JUNK. Nothing before it has been read on this channel, so the mark
  // has to be found by the seek or by the read that follows.
  seek_channel(1, mark + 1);
  EXPECT_EQ(failure_of([] { read_line(1); }), failure_codes::input_past_end);
  // Offset 200003 is the CR that ends the long line, which leaves an empty line to read. The
  // earlier seek past the end must not have finished the channel for good.
  seek_channel(1, mark - 2);  // back inside the text: its last line end
  EXPECT_EQ(read_line(1), "");
  EXPECT_EQ(failure_of([] { read_line(1); }), failure_codes::input_past_end);
  close_channel(1);

  // Opened again, the file is still known to end at its mark.
  open_channel(1, "AREAS.SAF", OpenMode::read);
  seek_channel(1, mark + 1);
  EXPECT_EQ(failure_of([] { read_line(1); }), failure_codes::input_past_end);
  seek_channel(1, 0);
  EXPECT_EQ(read_line(1), "A");
  close_channel(1);

  // Changed since (its mark gone), it is read as it is now.
  write_file("AREAS.SAF", lines + "JUNK\r\n");
  open_channel(1, "AREAS.SAF", OpenMode::read);
  // Offset 200005 held the mark before and holds the J now, so an end remembered from the old
  // contents would wrongly give 62 here.
  seek_channel(1, mark);
  EXPECT_EQ(read_line(1), "JUNK");
}

TEST_F(Channels, positions_are_only_for_disk_channels_open_for_reading) {
  open_channel(1, "OUT.TXT", OpenMode::write);
  open_channel(2, "SCRN:", OpenMode::write);
  // In order: a disk file being written, the screen, a number not open, and the numbers just
  // outside 1 to 127. All give 52, although a field read on 1 or 2 would give 62.
  for (int number : {1, 2, 3, 0, 128}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(failure_of([&] { channel_position(number); }), failure_codes::bad_file_number);
    EXPECT_EQ(failure_of([&] { seek_channel(number, 0); }), failure_codes::bad_file_number);
  }
}

TEST_F(Channels, write_through_passes_each_line_at_once) {
  open_channel(1, "REC.SAF", OpenMode::write);
  put_line(channel(1), {std::string_view("BUFFERED")});
  set_write_through(1, true);  // what was buffered goes too
  put_line(channel(1), {std::string_view("AT ONCE")});
  // Read while the channel is still open, so there is no end mark yet; it appears only after the
  // close below.
  EXPECT_EQ(read_file("REC.SAF"), "BUFFERED\r\nAT ONCE\r\n");
  sync_channel(1);
  close_channel(1);
  EXPECT_EQ(read_file("REC.SAF"), closed_bytes("BUFFERED\r\nAT ONCE\r\n"));
}

// Host errors injected at the byte-level calls become the disk failures.
TEST_F(Channels, host_disk_errors_become_failures) {
  struct Case {
    const char* name;
    bool fail_open;
    int error;
    int code;
  };
  // The same host error can mean different failures: ENOSPC is 61 when a write fails but 67 when
  // the file cannot be created.
  const std::vector<Case> cases = {
      {"disk full", false, ENOSPC, failure_codes::disk_full},
      {"quota", false, EDQUOT, failure_codes::disk_full},
      {"I/O error", false, EIO, failure_codes::disk_media_error},
      {"read-only file system", true, EROFS, failure_codes::disk_write_protect},
      {"no descriptors", true, EMFILE, failure_codes::too_many_files},
      {"directory full", true, ENOSPC, failure_codes::too_many_files},
      {"media error at open", true, EIO, failure_codes::disk_media_error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SystemCalls calls = host_system_calls();
    int error = c.error;
    if (c.fail_open) {
      calls.open = [error](const char*, int, mode_t) { return errno = error, -1; };
    } else {
      calls.write = [error](int, const void*, size_t) -> ssize_t { return errno = error, -1; };
    }
    // Stays in force until the end of the loop body, so the close further down meets the same
    // error as the write.
    ScopedSystemCalls injected(calls);
    int code = failure_of([] {
      open_channel(1, "FULL.TXT", OpenMode::write);
      // Makes the line reach the failing write inside put_line; a buffered line would not show the
      // error until the close.
      set_write_through(1, true);
      put_line(channel(1), {std::string_view("LINE")});
    });
    EXPECT_EQ(code, c.code);
    // After a failed open there is nothing to close, so the call is ignored and gives 0. After a
    // failed write the close tries again and raises the same code, yet the number must be free
    // afterwards.
    EXPECT_EQ(failure_of([] { close_channel(1); }), c.fail_open ? 0 : c.code);
    EXPECT_FALSE(channel_is_open(1));
  }
}

// A refused read gives the same code as a read-only disk. The error is injected, so the result
// does not depend on which user runs the test.
TEST_F(Channels, reading_without_permission_says_so) {
  write_file(dir.file("LOCKED.TXT"), "LINE\r\n");
  for (int error : {EACCES, EPERM}) {
    SCOPED_TRACE(error);
    SystemCalls calls = host_system_calls();
    calls.open = [error](const char*, int, mode_t) { return errno = error, -1; };
    ScopedSystemCalls injected(calls);
    EXPECT_EQ(failure_of([] { open_channel(1, "LOCKED.TXT", OpenMode::read); }), failure_codes::disk_write_protect);
    EXPECT_FALSE(channel_is_open(1));
  }
}

// LF alone and CR LF each end one line, so CD is followed directly by 12 with no empty line
// between. The two numbers are read as fields from the same channel, after which the input is used
// up.
TEST(kybd, reads_standard_input_with_enter_as_line_end) {
  testing::ConsoleSession session(
      [] {
        open_channel(8, "KYBD:", OpenMode::read);
        std::string shown = std::string("[").append(read_line(8)).append("]");
        shown.append("[").append(read_line(8)).append("]");
        const auto numbers = read_fields(8, {ValueKind::integer, ValueKind::integer});
        shown += std::to_string(std::get<std::int16_t>(numbers[0])) + "," +
                 std::to_string(std::get<std::int16_t>(numbers[1]));
        shown += " end " + std::to_string(failure_of([] { read_line(8); }));
        shown += " write " + std::to_string(failure_of([] { put_item(channel(8), std::string_view("X")); }));
        screen_write(shown);
        return 0;
      },
      testing::ConsoleKind::pipes);
  session.send("AB\nCD\r\n12,3\n");
  // The session's last read_line returns only once the input ends; without this, waiting for the
  // exit would hang.
  session.close_input();
  EXPECT_EQ(session.wait_exit(), 0);
  EXPECT_EQ(session.output(), "[AB][CD]12,3 end " + std::to_string(failure_codes::input_past_end) + " write " +
                                  std::to_string(failure_codes::bad_file_mode));
}

// Runs `write` with standard output sent to a file and returns what reached it.
std::string screen_output(const TempDir& dir, const std::function<void()>& write) {
  // Text still in the stdout buffer from earlier would otherwise be flushed into the file once
  // descriptor 1 points there.
  std::fflush(stdout);
  // Keeps the real standard output reachable, so that descriptor 1 can be put back after the call.
  int saved = ::dup(1);
  std::string path = dir.file("screen.out");
  std::FILE* sink = std::fopen(path.c_str(), "w");
  ::dup2(::fileno(sink), 1);
  write();
  ::dup2(saved, 1);
  ::close(saved);
  std::fclose(sink);
  return read_file(path);
}

// After 70 characters the number's 11 make 81, more than 80, so it moves to a new line whole, with
// its leading blank. The screen must be at column 0 when this starts: from column 11 on, the first
// item would itself break the line.
TEST_F(Channels, screen_items_that_do_not_fit_start_a_new_line) {
  const std::string seventy(70, 'S');
  std::string shown = screen_output(dir, [&] {
    put_item(screen, std::string_view(seventy));
    put_item(screen, 123456789.0);  // 11 characters with its blank: does not fit in 10
    end_line(screen);
    open_channel(4, "SCRN:", OpenMode::write);
    // Channel 4 writes to the same screen and shares its column, which end_line has just set back
    // to 0, so no extra line break comes first.
    put_line(channel(4), {std::string_view("ON SCRN")});
  });
  EXPECT_EQ(shown, seventy + "\n 123456789 \nON SCRN\n");
}

}  // namespace
}  // namespace mapsheet::textio
