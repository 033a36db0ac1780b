/*
 * Puts a scripted opener in place of the serial port, so that open_tablet_with_retry meets a
 * chosen series of failures and can be judged by its attempts, its final failure and the state it
 * leaves. The summary lines are tested separately from tallies filled in by hand.
 */
#include "digitize/run_digitizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "digitize/tablet.h"
#include "textio/channels.h"
#include "textio/device.h"
#include "textio/failure.h"

namespace mapsheet::digitize {
namespace {

// Answers each read with a carriage return and drops what is written, so that nothing waits on a
// real tablet.
struct IdleLink final : textio::DeviceLink {
  char read_char() override { return '\r'; }
  void put_back(char) override {}
  void write(std::string_view) override {}
  void close() noexcept override {}
};

// A COM2 that fails its first opens with the given codes, then opens.
struct FlakyPort {
  std::vector<int> failures;
  std::vector<std::string> opened;  // port and options of every attempt
  void install() {
    // The opener keeps a pointer to this FlakyPort, which must therefore outlive its use.
    textio::set_device_opener([this](std::string_view port, std::string_view options, int) {
      opened.push_back(std::string(port) + ":" + std::string(options));
      // The attempt is recorded before it fails, so failed ones count too: with three codes,
      // attempts 1 to 3 raise them in order and the fourth opens.
      if (opened.size() <= failures.size()) textio::raise_failure(failures[opened.size() - 1]);
      return std::unique_ptr<textio::DeviceLink>(std::make_unique<IdleLink>());
    });
  }
};

struct OpenCase {
  const char* what;
  std::vector<int> failures;
  int untrapped_code;  // 0: the channel opens
  std::size_t attempts;
};

TEST(open_tablet_with_retry, retries_on_line_errors_only) {
  using namespace textio::failure_codes;
  const OpenCase cases[] = {
      {"opens at once", {}, 0, 1},
      {"line errors are retried as often as they recur", {device_io_error, device_io_error, device_io_error}, 0, 4},
      {"a tablet without handshake ends the run", {device_timeout}, no_resume, 1},
      {"no port ends the run", {device_unavailable}, no_resume, 1},
      {"a line error then a time-out", {device_io_error, device_timeout}, no_resume, 2},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    textio::reset_failure_state();
    FlakyPort port{c.failures, {}};
    port.install();
    // Stays 0 when nothing is thrown, which matches the cases where the channel opens.
    int code = 0;
    std::string where;
    try {
      open_tablet_with_retry();
    } catch (const textio::UntrappedFailure& failure) {
      code = failure.code;
      where = failure.where;
    }
    EXPECT_EQ(code, c.untrapped_code);
    // The operator's report names the step that failed: "No RESUME in open_tablet".
    if (c.untrapped_code != 0) {
      EXPECT_EQ(where, "open_tablet");
    }
    EXPECT_EQ(port.opened.size(), c.attempts);
    EXPECT_EQ(port.opened.front(), "COM2:1200,N,8,1");
    EXPECT_EQ(textio::channel_is_open(tablet_channel), c.untrapped_code == 0);
    // Once the channel is open nothing more is trapped.
    if (c.untrapped_code == 0) {
      EXPECT_FALSE(textio::trap_armed());
    }
    // The channel must be closed again, or the next case would start with it open.
    textio::close_all_channels();
  }
  // The last case's port is already gone, so the opener pointing to it must not remain for later
  // tests.
  textio::set_device_opener(nullptr);
}

TEST(run_summary_lines, count_the_features_by_kind_and_list_the_files) {
  CaptureTally tally;
  tally.features = {1, 2, 0};
  tally.points = 7;
  EXPECT_EQ(run_summary_lines(tally, {{"POINT FILE", "/data/MAP1.PNT"}, {"PRINTER LOG", "|lp (MAPSHEET_LPT1)"}}),
            (std::vector<std::string>{"3 FEATURES WRITTEN: 1 SINGLE POINT, 2 LINES, 0 AREAS, 7 POINTS IN ALL",
                                      "POINT FILE    /data/MAP1.PNT", "PRINTER LOG   |lp (MAPSHEET_LPT1)"}));
  // One area of one point brings out the singular forms, with the zero counts still plural. An
  // empty file list leaves just the headline.
  tally.features = {0, 0, 1};
  tally.points = 1;
  EXPECT_EQ(run_summary_lines(tally, {})[0], "1 FEATURE WRITTEN: 0 SINGLE POINTS, 0 LINES, 1 AREA, 1 POINT IN ALL");
}

}  // namespace
}  // namespace mapsheet::digitize
