#include "serial/serial_devices.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "serial/device_access.h"
#include "testing/failure_of.h"
#include "testing/pty_pair.h"
#include "testing/temp_dir.h"
#include "textio/channels.h"
#include "textio/failure.h"
#include "textio/system_calls.h"

namespace mapsheet::serial {
namespace {

using testing::failure_of;

using textio::OpenMode;
using textio::ValueKind;

using testing::PtyPair;

TEST(host_device_path, comes_from_the_settings_or_the_defaults) {
  struct Case {
    const char* port;
    const char* setting;
    const char* value;  // nullptr: unset
    const char* path;
  };
  for (Case c : {Case{"COM1", "MAPSHEET_COM1", nullptr, "/dev/ttyS0"}, Case{"COM2", "MAPSHEET_COM2", nullptr, "/dev/ttyS1"},
                 Case{"COM1", "MAPSHEET_COM1", "", "/dev/ttyS0"},
                 Case{"COM2", "MAPSHEET_COM2", "/dev/ttyUSB0", "/dev/ttyUSB0"}}) {
    if (c.value)
      ::setenv(c.setting, c.value, 1);
    else
      ::unsetenv(c.setting);
    EXPECT_EQ(host_device_path(c.port), c.path) << c.port << " " << (c.value ? c.value : "(unset)");
  }
}

TEST(check_port, names_the_device_the_setting_and_what_keeps_it_from_opening) {
  testing::TempDir dir;
  testing::write_file(dir.file("plain"), "not a tty");
  PtyPair pty;
  struct Case {
    std::string device;
    const char* problem;
  };
  const Case cases[] = {
      {dir.file("missing"), "No such file or directory"},
      {dir.file("plain"), "not a serial port (no terminal device)"},
      {pty.slave_path(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    ::setenv("MAPSHEET_COM2", c.device.c_str(), 1);
    const PortCheck check = check_port("COM2");
    EXPECT_EQ(check.device, c.device);
    EXPECT_EQ(check.setting, "MAPSHEET_COM2");
    EXPECT_TRUE(check.configured);
    EXPECT_EQ(check.problem, c.problem);
    EXPECT_EQ(port_problem_line("tablet", check), "tablet port " + c.device + " (MAPSHEET_COM2): " + c.problem);
  }
  // A device that opens but did not answer the handshake: the note says what the time-out means.
  EXPECT_EQ(port_failure_note("tablet", "COM2", textio::failure_codes::device_timeout),
            "tablet port " + pty.slave_path() +
                " (MAPSHEET_COM2): no handshake (CTS or DSR stayed down): is the device on and connected?");
  EXPECT_EQ(port_failure_note("tablet", "COM2", textio::failure_codes::device_unavailable), "");
  // A device the user may not open: its line, then the group to join, at the check and in the note.
  {
    textio::SystemCalls calls = textio::system_calls();
    calls.open = [](const char*, int, mode_t) { return errno = EACCES, -1; };
    textio::ScopedSystemCalls refused(calls);
    const PortCheck check = check_port("COM2");
    const std::string remedy = group_access_remedy(pty.slave_path());
    const std::string line = "tablet port " + pty.slave_path() + " (MAPSHEET_COM2): Permission denied";
    EXPECT_EQ(check.remedy, remedy);
    EXPECT_EQ(port_problem_lines("tablet", check), (std::vector<std::string>{line, remedy}));
    EXPECT_EQ(port_failure_note("tablet", "COM2", textio::failure_codes::device_unavailable), line + "\n" + remedy);
  }
  EXPECT_EQ(check_port("COM2").remedy, "");
  ::unsetenv("MAPSHEET_COM2");
  EXPECT_FALSE(check_port("COM2").configured);
  EXPECT_EQ(check_port("COM2").device, "/dev/ttyS1");
}

TEST(open_serial_device, a_device_that_is_missing_or_no_terminal_is_unavailable) {
  testing::TempDir dir;
  testing::write_file(dir.file("plain"), "not a tty");
  // A port the machine does not have fails with 68 before its options are looked at.
  for (std::string path : {dir.file("missing"), dir.file("plain"), std::string("/dev/null"), dir.path()})
    for (const char* options : {"9600,N,8,1", "19200"}) {
      ::setenv("MAPSHEET_COM1", path.c_str(), 1);
      EXPECT_EQ(failure_of([&] { open_serial_device("COM1", options, 1); }), textio::failure_codes::device_unavailable)
          << path << " " << options;
    }
}

TEST(open_serial_device, a_pty_without_modem_lines_counts_as_ready) {
  PtyPair pty;
  ::setenv("MAPSHEET_COM2", pty.slave_path().c_str(), 1);
  // Both strings watch lines (CTS and DSR, or CTS alone); a pty has none, so they read as up.
  for (const char* options : {"1200,N,8,1", "9600,N,8,1,RS,CS65535,DS,CD"}) {
    auto link = open_serial_device("COM2", options, 1);
    link->write("OK\r");
    EXPECT_EQ(pty.receive(3), "OK\r") << options;
    link->close();
  }
}

TEST(open_serial_device, sets_the_device_to_raw_mode_with_the_frame_of_the_options) {
  // A pty keeps 8 data bits and no parity bit whatever it is told, but it keeps the speed, the
  // stop bits and the parity kind (odd, mark, space), so those show what the port was given.
  struct Case {
    const char* options;
    speed_t speed;
    tcflag_t frame;  // of PARODD, CMSPAR, CSTOPB
  };
  const Case cases[] = {
      {"", B300, 0},                         // even parity, 1 stop bit
      {"75,M,7,1", B75, PARODD | CMSPAR},    // mark
      {"110,S", B110, CMSPAR | CSTOPB},      // space, 2 stop bits at 110
      {"9600,O,7,2", B9600, PARODD | CSTOPB},
      {"1200,N,8,1", B1200, 0},
  };
  for (const Case& c : cases) {
    PtyPair pty;
    ::setenv("MAPSHEET_COM1", pty.slave_path().c_str(), 1);
    int device = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(device, 0);
    // Settings an earlier program may have left on the device.
    termios left{};
    ASSERT_EQ(::tcgetattr(device, &left), 0);
    left.c_iflag |= IXON | IXOFF | ICRNL | ISTRIP | IGNPAR;
    left.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    left.c_cflag |= CRTSCTS;
    ASSERT_EQ(::tcsetattr(device, TCSANOW, &left), 0);

    auto link = open_serial_device("COM1", c.options, 1);
    termios mode{};
    ASSERT_EQ(::tcgetattr(device, &mode), 0);
    EXPECT_EQ(::cfgetospeed(&mode), c.speed) << c.options;
    EXPECT_EQ(::cfgetispeed(&mode), c.speed) << c.options;
    EXPECT_EQ(mode.c_cflag & (PARODD | CMSPAR | CSTOPB), c.frame) << c.options;
    EXPECT_EQ(mode.c_cflag & (CREAD | CLOCAL | CRTSCTS), tcflag_t(CREAD | CLOCAL)) << c.options;
    EXPECT_EQ(mode.c_iflag, tcflag_t(INPCK | PARMRK)) << c.options;
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << c.options;
    EXPECT_EQ(mode.c_oflag & OPOST, 0u) << c.options;
    EXPECT_EQ(mode.c_cc[VMIN], 1) << c.options;
    EXPECT_EQ(mode.c_cc[VTIME], 0) << c.options;
    link->close();
    ::close(device);
  }
}

TEST(open_serial_device, no_descriptor_left_for_the_channel_is_a_failure_not_a_crash) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PtyPair pty;
        ::setenv("MAPSHEET_COM1", pty.slave_path().c_str(), 1);
        // The device and the wake-ups of the port and the channel take one descriptor each.
        // Below the limit that lets the open through, each stage that finds none fails with 68
        // and gives back what the stages before it took.
        open_serial_device("COM1", "9600,N,8,1", 1)->close();  // with descriptors to spare
        int lowest_free = ::dup(0);
        ::close(lowest_free);
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        const rlim_t unlimited = limit.rlim_cur;
        bool opened = false;
        for (int allowed = 1; allowed <= 16 && !opened; ++allowed) {
          limit.rlim_cur = static_cast<rlim_t>(lowest_free + allowed);
          ::setrlimit(RLIMIT_NOFILE, &limit);
          int failure = failure_of([&] {
            open_serial_device("COM1", "9600,N,8,1", 1)->close();
            opened = true;
          });
          if (!opened && failure != textio::failure_codes::device_unavailable) std::_Exit(10 + allowed);
          int probe = ::dup(0);
          if (probe != lowest_free) std::_Exit(40 + allowed);
          ::close(probe);
        }
        limit.rlim_cur = unlimited;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        if (!opened) std::_Exit(2);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(open_serial_device, sending_into_a_device_that_is_gone_fails) {
  PtyPair pty;
  ::setenv("MAPSHEET_COM1", pty.slave_path().c_str(), 1);
  auto link = open_serial_device("COM1", "9600,N,8,1,RS,CS65535,DS,CD", 1);
  link->write("PU;\r");
  EXPECT_EQ(pty.receive(4), "PU;\r");
  pty.hang_up();
  // The sending thread finds out with the first character it cannot hand over; a later write says so.
  int failure = 0;
  for (int attempt = 0; attempt < 1000 && failure == 0; ++attempt) {
    failure = failure_of([&] { link->write("PD;\r"); });
    if (failure == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(failure, textio::failure_codes::device_io_error);
  link->close();
}

TEST(serial_channel_on_a_pty, text_layer_reads_lines_and_fields_and_writes_items) {
  PtyPair pty;
  ::setenv("MAPSHEET_COM2", pty.slave_path().c_str(), 1);
  register_serial_devices();
  pty.send("stale input\r");  // waiting before the open: discarded
  textio::open_channel(1, "COM2:1200,N,8,1", OpenMode::device);
  pty.drain();

  // Tablet-style reports: a CR ends a line; the LF after it starts the next one.
  using namespace std::string_literals;
  pty.send("5 1234,5678\r\n2 10,-20\r\xff\0\x01 CR ONLY\r"s);
  EXPECT_EQ(textio::read_line(1), "5 1234,5678");
  std::vector<textio::Value> fields = textio::read_fields(1, {ValueKind::integer, ValueKind::integer, ValueKind::integer});
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(std::get<std::int16_t>(fields[0]), 2);
  EXPECT_EQ(std::get<std::int16_t>(fields[1]), 10);
  EXPECT_EQ(std::get<std::int16_t>(fields[2]), -20);
  // Byte 255 comes through once (the driver doubles it for the error marking), the NUL after it
  // (dropped by the line reader) marks nothing, and 1 comes as it is.
  EXPECT_EQ(textio::read_line(1), "\xff\x01 CR ONLY");

  textio::put_item(textio::channel(1), "IN;");
  textio::put_item(textio::channel(1), std::int16_t{1016}, true);
  EXPECT_EQ(pty.receive(10), "IN; 1016 \r");

  // The port is taken while channel 1 has it, free again once it is closed.
  for (const char* name : {"COM2:1200,N,8,1", "COM2:19200"})  // 55 comes before the options
    EXPECT_EQ(failure_of([&] { textio::open_channel(2, name, OpenMode::device); }),
              textio::failure_codes::file_already_open)
        << name;
  textio::close_channel(1);
  textio::open_channel(2, "COM2:1200,N,8,1,LF", OpenMode::device);
  textio::put_item(textio::channel(2), "PU;", true);
  EXPECT_EQ(pty.receive(5), "PU;\r\n");
  textio::close_channel(2);
}

TEST(serial_channel_on_a_pty, bad_options_fail_and_leave_the_port_free) {
  PtyPair pty;
  ::setenv("MAPSHEET_COM1", pty.slave_path().c_str(), 1);
  register_serial_devices();
  for (const char* name : {"COM1:9600,E,8", "com1:9600,N,4", "COM1:19200", "COM1:9600,N,8,1,XX"})
    EXPECT_EQ(failure_of([&] { textio::open_channel(3, name, OpenMode::device); }), textio::failure_codes::bad_file_name)
        << name;
  textio::open_channel(3, "com1:9600,n,8,1,rs,cs65535,ds,cd", OpenMode::device);
  textio::close_channel(3);
}

}  // namespace
}  // namespace mapsheet::serial
