#include "digitize/tablet.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "digitize/test_speaker.h"
#include "digitize/tones.h"
#include "serial/receive_buffer.h"
#include "serial/serial_channel.h"
#include "serial/serial_devices.h"
#include "serial/serial_options.h"
#include "serial/serial_port_sim.h"
#include "testing/fake_clock.h"
#include "testing/pty_pair.h"
#include "textio/failure.h"
#include "textio/channels.h"

namespace mapsheet::digitize {
namespace {

constexpr double unit = 1.0000000474974513E-3;  // 0.001 in single precision, widened

TEST(split_tablet_report, takes_the_fields_from_the_positions_that_exist) {
  struct Case {
    const char* text;
    const char* key;
    double x_count;
    double y_count;
  };
  const Case cases[] = {
      {"101234,05678", "1", 1234, 5678},
      {"0 1234 5678x", "0", 1234, 5678},  // a blank in a field is skipped; a letter ends it
      {"", "", 0, 0},                     // an empty report
      {"112", "1", 12, 0},                // too short for a Y field
      {"2123451678", "2", 12345, 678},    // 9 characters: Y from positions 8 and 9
      {"2123451", "2", 12345, 0},         // the separator alone
      {"\n101234,05678", "\n", 10123, 0},  // behind a stray line feed: X holds the key, Y the separator
      {"3ABCDE,FGHIJ", "3", 0, 0},        // nothing numeric
      {"39D999,05678", "3", 0, 5678},     // a count beyond any number reads as 0 as well
      {"11E300,9E99 ", "1", 0, 0},        // noise beyond five digits: no tablet sends it, so 0
      {"199999,-9999", "1", 99999, -9999},  // the widest counts a field holds
      {"11E5  ,1E4  ", "1", 0, 10000},
      {"4 -123,  +45 trailing", "4", -123, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TabletReport report = split_tablet_report(c.text);
    EXPECT_EQ(report.key, c.key);
    EXPECT_EQ(report.x, c.x_count * unit);
    EXPECT_EQ(report.y, c.y_count * unit);
  }
}

TEST(split_tablet_report, carries_the_single_precision_factor_exactly) {
  const TabletReport report = split_tablet_report("101234,05678");
  char printed[32];
  std::snprintf(printed, sizeof printed, "%.10f", report.x);
  EXPECT_STREQ(printed, "1.2340000586");
  EXPECT_EQ(tablet_unit_per_count, unit);
}

// A tablet on the far side of a real pseudo-terminal, opened as COM2 through the serial layer.
class TabletOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("MAPSHEET_COM2", pty_.slave_path().c_str(), 1);
    serial::register_serial_devices();
    open_tablet();
  }
  void TearDown() override { textio::close_all_channels(); }
  void send(const std::string& bytes) { pty_.send(bytes); }

  testing::PtyPair pty_;
  test::Speaker speaker_;
};

TEST_F(TabletOnPty, every_report_is_acknowledged_by_a_soft_beep_after_the_one_before) {
  // Two presses before the first read, and an empty report: each read takes one, in order.
  send("101234,05678\r" "0 1234 5678x\r" "\r");
  const TabletReport first = read_tablet_report(speaker_.player);
  const TabletReport second = read_tablet_report(speaker_.player);
  const TabletReport empty = read_tablet_report(speaker_.player);
  EXPECT_EQ(first.key, "1");
  EXPECT_EQ(first.x, 1234 * unit);
  EXPECT_EQ(first.y, 5678 * unit);
  EXPECT_EQ(second.key, "0");
  EXPECT_EQ(second.y, 5678 * unit);
  EXPECT_EQ(empty.key, "");
  EXPECT_EQ(empty.x, 0);
  ASSERT_EQ(speaker_.started.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(speaker_.started[i].frequency_hz, soft_beep_tone.frequency_hz);
    EXPECT_EQ(speaker_.started[i].at, static_cast<long>(i) * tone_duration(soft_beep_tone));
  }
}

TEST_F(TabletOnPty, a_tablet_that_ends_reports_with_cr_lf_shifts_every_later_report) {
  send("101234,05678\r\n" "201000,02000\r\n");
  const TabletReport first = read_tablet_report(speaker_.player);
  const TabletReport second = read_tablet_report(speaker_.player);
  EXPECT_EQ(first.key, "1");
  EXPECT_EQ(first.x, 1234 * unit);
  EXPECT_EQ(first.y, 5678 * unit);
  // The line feed became the key; X holds the real key and four digits; Y starts at the comma.
  EXPECT_EQ(second.key, "\n");
  EXPECT_EQ(second.x, 20100 * unit);
  EXPECT_EQ(second.y, 0);
}

// A tablet in stream mode sends without key presses and fills the receive buffer while the tones
// pace the run: the overflow report keeps its message and says what to change.
TEST(read_tablet_report, an_overflow_says_the_tablet_must_be_in_point_mode) {
  testing::FakeClock clock;
  auto line = std::make_shared<serial::SimulatedLine>(clock);
  line->set_lines({true, true, true});
  textio::set_device_opener([&](std::string_view, std::string_view options, int) -> std::unique_ptr<textio::DeviceLink> {
    return std::make_unique<serial::SerialChannel>(serial::make_simulated_port(line),
                                                   serial::parse_serial_options(options), clock);
  });
  open_tablet();
  std::string stream;
  while (stream.size() <= serial::receive_buffer_size) stream += "012345,06789\r";
  line->receive(stream);
  test::Speaker speaker;
  try {
    read_tablet_report(speaker.player);
    ADD_FAILURE() << "no overflow";
  } catch (const textio::UntrappedFailure& failure) {
    EXPECT_EQ(failure.code, textio::failure_codes::communication_buffer_overflow);
    EXPECT_EQ(failure.note, stream_mode_advice);
  }
  textio::close_all_channels();
  serial::register_serial_devices();
}

}  // namespace
}  // namespace mapsheet::digitize
