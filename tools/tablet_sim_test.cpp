// The tablet simulator: a script of reports sent on a pseudo-terminal it makes, as a tablet in point
// mode sends them, and the scripts it refuses before it starts.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "testing/pty_driver.h"
#include "testing/temp_dir.h"
#include "testing/text_bytes.h"

namespace mapsheet::tools {
namespace {

using testing::ConsoleKind;
using testing::ConsoleSession;
using testing::ProgramLaunch;
using testing::TempDir;
using testing::visible;

constexpr int hang_guard_ms = 60'000;  // a run that takes this long has hung

// tablet_sim on the script file `script`, its output (the terminal path first) on a pipe.
std::unique_ptr<ConsoleSession> start_tablet_sim(const std::string& script, const std::string& directory) {
  return std::make_unique<ConsoleSession>(ProgramLaunch{{TABLET_SIM_PROGRAM, script}, {}, directory},
                                          ConsoleKind::pipes);
}

// Read from the terminal side as digitize's serial port would.
TEST(TabletSimulator, sends_each_script_line_as_one_report) {
  TempDir dir;
  testing::write_file(dir.file("tablet.txt"),
                      "1 01000 01000\n\n~crlf\n201000,02000\r\n~cr\n~bytes a\\x41\\r\n~~x\n~# a comment\n"
                      "~pause 0.01\n3\n");
  const std::string expected = "1 01000 01000\r\r201000,02000\r\naA\r~x\r3\r";
  const auto tablet = start_tablet_sim(dir.file("tablet.txt"), dir.path());
  ASSERT_TRUE(tablet->wait_for("\n", hang_guard_ms)) << "no terminal path";
  const std::string terminal = tablet->output().substr(0, tablet->output().find('\n'));
  const int port = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(port, 0) << terminal;
  termios settings{};
  ::tcgetattr(port, &settings);
  ::cfmakeraw(&settings);
  ::tcsetattr(port, TCSANOW, &settings);
  ::tcflush(port, TCIFLUSH);  // what a serial open does; the simulator starts sending after it
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(hang_guard_ms);
  while (received.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
    pollfd watched{port, POLLIN, 0};
    if (::poll(&watched, 1, 100) <= 0) continue;
    char bytes[64];
    const ssize_t n = ::read(port, bytes, sizeof bytes);
    if (n > 0) received.append(bytes, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(visible(received), visible(expected));
  ::close(port);  // the simulator leaves once the port is closed
  EXPECT_EQ(tablet->wait_exit(hang_guard_ms), 0);
}

TEST(TabletSimulator, refuses_a_bad_script_before_it_starts) {
  for (const char* script : {"~bogus\n", "~pause soon\n", "~pause -1\n", "~bytes \\q\n", "~bytes \\x4\n"}) {
    SCOPED_TRACE(script);
    TempDir dir;
    testing::write_file(dir.file("tablet.txt"), script);
    const auto tablet = start_tablet_sim(dir.file("tablet.txt"), dir.path());
    EXPECT_EQ(tablet->wait_exit(hang_guard_ms), 2);
    EXPECT_NE(tablet->output().find("script line 1"), std::string::npos) << tablet->output();
  }
}

}  // namespace
}  // namespace mapsheet::tools
