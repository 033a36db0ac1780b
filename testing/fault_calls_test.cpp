/*
 * Runs real channel operations in a temporary directory with a fault in place, and checks the
 * failure code raised, the number of matching calls and what ended up in the files. Each fault
 * names part of a file name, so traffic on other files neither counts nor fails.
 */
#include "testing/fault_calls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "testing/failure_of.h"
#include "testing/temp_dir.h"
#include "textio/channels.h"
#include "textio/failure.h"

namespace mapsheet::testing {
namespace {

using textio::OpenMode;

// Channels are closed in TearDown(), before the members are destroyed; in_dir, built from dir,
// goes before it.
struct FaultCalls : ::testing::Test {
  TempDir dir;
  ScopedChdir in_dir{dir.path()};
  void TearDown() override { textio::close_all_channels(); }
};

void write_lines_through(int number, const char* name, int lines) {
  textio::open_channel(number, name, OpenMode::write);
  textio::set_write_through(number, true);
  for (int line = 1; line <= lines; ++line) textio::put_line(textio::channel(number), {std::string_view("LINE"), static_cast<std::int16_t>(line)});
}

TEST_F(FaultCalls, the_nth_matching_write_fails_and_no_other) {
  ScopedFault full(Fault{.call = Call::write, .nth = 2, .error = ENOSPC, .path_part = "FULL"});
  write_lines_through(2, "OTHER.TXT", 3);
  EXPECT_EQ(failure_of([] { write_lines_through(1, "FULL.TXT", 3); }), textio::failure_codes::disk_full);
  EXPECT_TRUE(full.struck());
  EXPECT_EQ(full.matching_calls(), 2);
  textio::close_all_channels();
  EXPECT_EQ(read_file("FULL.TXT").substr(0, 8), "LINE 1 \r");
  EXPECT_EQ(read_file("OTHER.TXT").substr(0, 27), "LINE 1 \r\nLINE 2 \r\nLINE 3 \r\n");
}

TEST_F(FaultCalls, a_lasting_fault_fails_every_matching_call_from_the_nth_on) {
  ScopedFault full(Fault{.call = Call::write, .nth = 2, .strikes = Strikes::from_then_on, .error = ENOSPC,
                         .path_part = "FULL"});
  write_lines_through(1, "FULL.TXT", 1);
  for (int attempt = 0; attempt < 3; ++attempt)
    EXPECT_EQ(failure_of([] { textio::put_line(textio::channel(1), {std::string_view("MORE")}); }),
              textio::failure_codes::disk_full);
  // One write that passed and three failed attempts.
  EXPECT_EQ(full.matching_calls(), 4);
}

TEST_F(FaultCalls, counting_strikes_nothing_and_each_counted_call_can_fail_in_turn) {
  auto action = [] {
    textio::open_channel(1, "SYNCED.TXT", OpenMode::write);
    textio::sync_channel(1);
    textio::sync_channel(1);
    textio::close_channel(1);
  };
  const int fsyncs = count_calls(Call::fsync, action, "SYNCED");
  ASSERT_EQ(fsyncs, 2);
  for (int nth = 1; nth <= fsyncs; ++nth) {
    SCOPED_TRACE(nth);
    ScopedFault broken(Fault{.call = Call::fsync, .nth = nth, .path_part = "SYNCED"});
    EXPECT_EQ(failure_of(action), textio::failure_codes::disk_media_error);
    // The failed sync skipped the action's own close, so channel 1 must be freed before the next
    // round opens it again.
    textio::close_all_channels();
  }
}

TEST_F(FaultCalls, a_short_write_is_completed_by_the_writer) {
  {
    ScopedFault short_write(Fault{.call = Call::write, .short_write_bytes = 3, .path_part = "SHORT"});
    write_lines_through(1, "SHORT.TXT", 2);
    textio::close_channel(1);
    EXPECT_TRUE(short_write.struck());
  }
  EXPECT_EQ(read_file("SHORT.TXT").substr(0, 18), "LINE 1 \r\nLINE 2 \r\n");
}

TEST_F(FaultCalls, an_open_fails_with_the_given_error) {
  ScopedFault read_only(Fault{.call = Call::open, .error = EROFS, .path_part = "RO.TXT"});
  EXPECT_EQ(failure_of([] { textio::open_channel(1, "RO.TXT", OpenMode::write); }),
            textio::failure_codes::disk_write_protect);
  // The struck open never reached the system, so no file was created.
  EXPECT_FALSE(file_exists("RO.TXT"));
}

}  // namespace
}  // namespace mapsheet::testing
