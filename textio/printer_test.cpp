// The printer port: 80-column lines with CR LF ends, appended to the printer file or handed to a
// spooler command, and the host's errors as the printer failures.

#include "textio/printer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "testing/failure_of.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "textio/channels.h"
#include "textio/failure.h"
#include "textio/system_calls.h"

namespace mapsheet::textio {
namespace {

using testing::failure_of;
using testing::file_exists;
using testing::read_file;
using testing::ScopedChdir;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// The printer port set to a file in a fresh directory.
class Printer : public ::testing::Test {
 protected:
  void TearDown() override {
    close_all_channels();
    reset_failure_state();
  }
  TempDir dir;
  ScopedChdir in_dir{dir.path()};
  ScopedEnv lpt1{"MAPSHEET_LPT1", dir.file("printer.out")};
};

TEST_F(Printer, lines_wrap_at_80_columns_with_cr_lf) {
  const std::string eighty(80, 'P');
  const std::string seventy(75, 'Q');
  const std::string wide(100, 'W');
  put_line(printer, {std::string_view(wide)});         // at column 0 nothing breaks before an item
  put_line(printer, {std::string_view(eighty)});       // exactly 80, then its line end
  put_item(printer, std::string_view(seventy));
  put_item(printer, 3.25, true);                      // " 3.25 " does not fit in 5
  put_line(printer, {std::string_view("FILENAME = "), std::string_view("SHEET")});
  close_all_channels();
  EXPECT_EQ(read_file(dir.file("printer.out")),
            wide.substr(0, 80) + "\r\n" + wide.substr(80) + "\r\n" + eighty + "\r\n\r\n" + seventy + "\r\n 3.25 \r\nFILENAME = SHEET\r\n");
}

TEST_F(Printer, lines_append_to_the_printer_file_and_to_lpt1_as_a_channel) {
  write_file(dir.file("printer.out"), "EARLIER\r\n");
  put_item(printer, std::string_view("AB"));
  open_channel(7, "lpt1:", OpenMode::write);
  put_line(channel(7), {std::string_view("CD")});  // the same port and the same line
  close_channel(7);
  put_line(printer, {std::string_view("EF")});
  close_all_channels();
  EXPECT_EQ(read_file(dir.file("printer.out")), "EARLIER\r\nABCD\r\nEF\r\n");
}

TEST(PrinterSinks, default_file_and_spooler_pipe) {
  TempDir dir;
  ScopedChdir in_dir(dir.path());
  put_line(printer, {std::string_view("TO THE LOG")});
  close_all_channels();
  EXPECT_EQ(read_file("LPT1.LOG"), "TO THE LOG\r\n");

  ScopedEnv spooler("MAPSHEET_LPT2", "|cat > spooled.txt");
  open_channel(1, "LPT2:", OpenMode::write);
  put_line(channel(1), {std::string_view("TO THE SPOOLER")});
  close_all_channels();  // waits for the spooler to finish
  EXPECT_EQ(read_file("spooled.txt"), "TO THE SPOOLER\r\n");
}

// A spooler command whose program the shell cannot find is a missing printer, told at once;
// the shell's own lookup judges, so builtins and variable assignments before the program count.
TEST(PrinterSinks, spooler_that_cannot_be_found_gives_68) {
  TempDir dir;
  ScopedChdir in_dir(dir.path());
  for (const char* command : {"|mapsheet-no-such-spooler -d lp", "|LANG=C mapsheet-no-such-spooler",
                              "|/nonexistent/bin/lp"}) {
    SCOPED_TRACE(command);
    ScopedEnv missing("MAPSHEET_LPT1", command);
    EXPECT_EQ(failure_of([] { put_line(printer, {std::string_view("LOG LINE")}); }),
              failure_codes::device_unavailable);
    close_all_channels();
  }
  for (const char* command : {"|exec cat > found.txt", "|LANG=C cat >> found.txt", "|(cat) >> found.txt"}) {
    SCOPED_TRACE(command);
    ScopedEnv found("MAPSHEET_LPT1", command);
    EXPECT_EQ(failure_of([] { put_line(printer, {std::string_view("FOUND")}); }), 0);
    close_all_channels();
  }
  EXPECT_EQ(read_file("found.txt"), "FOUND\r\nFOUND\r\nFOUND\r\n");
}

TEST(PrinterSinks, spooler_that_takes_nothing_times_out_with_24) {
  TempDir dir;
  ScopedChdir in_dir(dir.path());
  ScopedEnv stuck("MAPSHEET_LPT1", "|exec sleep 2");  // never reads its input
  set_printer_ready_timeout(std::chrono::milliseconds(50));
  const std::string line(250, 'T');
  int code = failure_of([&] {
    for (int i = 0; i < 10'000; ++i) put_line(printer, {std::string_view(line)});
  });
  close_all_channels();
  set_printer_ready_timeout(std::chrono::milliseconds(printer_ready_timeout_ms));
  EXPECT_EQ(code, failure_codes::device_timeout);
}

TEST_F(Printer, host_errors_become_printer_failures) {
  const std::vector<std::pair<int, int>> cases = {
      {ENOSPC, failure_codes::out_of_paper},   {EIO, failure_codes::device_fault},
      {EPIPE, failure_codes::device_fault},    {ETIMEDOUT, failure_codes::device_timeout},
      {ENXIO, failure_codes::device_unavailable},
  };
  for (const auto& [error, code] : cases) {
    SCOPED_TRACE(error);
    SystemCalls calls = host_system_calls();
    calls.write = [error](int, const void*, size_t) -> ssize_t { return errno = error, -1; };
    ScopedSystemCalls injected(calls);
    EXPECT_EQ(failure_of([] { put_line(printer, {std::string_view("LOG LINE")}); }), code);
    close_all_channels();
  }
  ScopedEnv missing("MAPSHEET_LPT1", dir.file("no-such-dir/lp0"));
  EXPECT_EQ(failure_of([] { put_line(printer, {std::string_view("LOG LINE")}); }), failure_codes::device_unavailable);
  EXPECT_EQ(failure_of([] { open_channel(1, "LPT1:", OpenMode::write); }), failure_codes::device_unavailable);
  ScopedEnv no_device("MAPSHEET_LPT1", "/dev/mapsheet-no-such-printer");
  EXPECT_EQ(failure_of([] { put_line(printer, {std::string_view("LOG LINE")}); }), failure_codes::device_unavailable);
  EXPECT_FALSE(file_exists("/dev/mapsheet-no-such-printer"));
}

}  // namespace
}  // namespace mapsheet::textio
