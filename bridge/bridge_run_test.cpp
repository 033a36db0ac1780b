// tablet_bridge end to end: the real program between a tablet (a recording, or a serial line on a
// pseudo-terminal pair) and a port opened as digitize opens it, and digitize itself fed by a
// recording against the same presses from tablet_sim.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/pty_driver.h"
#include "testing/pty_pair.h"
#include "testing/temp_dir.h"
#include "testing/text_bytes.h"

namespace mapsheet::bridge {
namespace {

namespace fs = std::filesystem;
using testing::ConsoleKind;
using testing::ConsoleSession;
using testing::ProgramLaunch;
using testing::TempDir;
using testing::visible;

constexpr int hang_guard_ms = 60'000;  // a run that takes this long has hung
// After the last report expected, a report more would come within this time.
constexpr int quiet_ms = 500;

const fs::path testdata_dir = fs::path(__FILE__).parent_path() / "testdata";

std::string program_path(const std::string& name) {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / name).string();
}

std::unique_ptr<ConsoleSession> start_program(std::vector<std::string> argv, std::vector<std::string> environment = {},
                                              const std::string& directory = {}) {
  return std::make_unique<ConsoleSession>(ProgramLaunch{std::move(argv), std::move(environment), directory},
                                          ConsoleKind::pipes);
}

// The bridge with `arguments`, its terminal opened and set up as digitize's serial open does (raw
// mode, then a discard), until the bridge says the port is set up.
struct BridgeRun {
  std::unique_ptr<ConsoleSession> bridge;
  int port = -1;

  explicit BridgeRun(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), program_path("tablet_bridge"));
    bridge = start_program(arguments);
  }
  ~BridgeRun() {
    close_port();
    bridge->send_signal(SIGTERM);
  }

  // Opens the terminal the bridge printed; false (with the bridge's output traced) when it printed none.
  bool open_port() {
    if (!bridge->wait_for("\n", hang_guard_ms)) return false;
    const std::string path = bridge->output().substr(0, bridge->output().find('\n'));
    if (!path.starts_with("/dev/")) return false;
    port = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (port < 0) return false;
    termios settings{};
    ::tcgetattr(port, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(port, TCSANOW, &settings);
    ::tcflush(port, TCIFLUSH);
    return bridge->wait_for("the port is set up", hang_guard_ms);
  }

  // What came on the port: until `count` bytes came, then until nothing more came for quiet_ms.
  std::string receive(std::size_t count) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(hang_guard_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd watched{port, POLLIN, 0};
      const int ready = ::poll(&watched, 1, received.size() >= count ? quiet_ms : 100);
      if (ready <= 0) {
        if (received.size() >= count) break;
        continue;
      }
      char bytes[256];
      const ssize_t n = ::read(port, bytes, sizeof bytes);
      if (n <= 0) break;
      received.append(bytes, static_cast<std::size_t>(n));
    }
    return received;
  }

  void close_port() {
    if (port >= 0) ::close(port);
    port = -1;
  }
};

// "101040,02040\n..." as the bytes on the port: each report ended by CR.
std::string reports(const std::string& lines) {
  std::string out;
  for (char c : lines) out += c == '\n' ? '\r' : c;
  return out;
}

// testdata/replay/NAME.evemu (or NAME.capture, with its bridge arguments in NAME.args): the reports
// expected in NAME.reports, and where the run ends with a message, that message in NAME.message.
// Real recordings go here too, each beside the reports it must give.
TEST(TabletBridgeReplay, gives_the_reports_of_each_recording) {
  int replayed = 0;
  for (const auto& entry : fs::directory_iterator(testdata_dir / "replay")) {
    const fs::path recording = entry.path();
    if (recording.extension() != ".evemu" && recording.extension() != ".capture") continue;
    SCOPED_TRACE(recording.filename().string());
    ++replayed;
    fs::path side = recording;
    std::vector<std::string> arguments{"--replay", recording.string()};
    std::istringstream extra(testing::read_file(side.replace_extension(".args").string()));
    for (std::string word; extra >> word;) arguments.push_back(word);
    const std::string expected = reports(testing::read_file(side.replace_extension(".reports").string()));
    std::string message = testing::read_file(side.replace_extension(".message").string());
    if (!message.empty() && message.back() == '\n') message.pop_back();

    BridgeRun run(arguments);
    ASSERT_TRUE(run.open_port()) << run.bridge->output();
    EXPECT_EQ(visible(run.receive(expected.size())), visible(expected));
    if (message.empty()) run.close_port();  // a finished recording waits for the port to close
    EXPECT_EQ(run.bridge->wait_exit(hang_guard_ms), message.empty() ? 0 : 1) << run.bridge->output();
    EXPECT_NE(run.bridge->output().find(message), std::string::npos) << run.bridge->output();
  }
  EXPECT_GT(replayed, 0) << "no recordings in " << (testdata_dir / "replay");
}

TEST(TabletBridgeReplay, a_device_without_a_resolution_needs_one_given) {
  const std::string recording = (testdata_dir / "no_resolution.evemu").string();
  {
    BridgeRun run({"--replay", recording});
    EXPECT_EQ(run.bridge->wait_exit(hang_guard_ms), 1);
    EXPECT_NE(run.bridge->output().find("no_resolution.evemu: it gives no resolution for its axes: give the "
                                        "tablet's units per millimetre with --resolution"),
              std::string::npos)
        << run.bridge->output();
    EXPECT_FALSE(run.bridge->output().starts_with("/dev/")) << "a terminal offered for a tablet it cannot read";
  }
  BridgeRun run({"--replay", recording, "--resolution", "50"});  // 1000 counts are 2540 units at 100 per mm
  ASSERT_TRUE(run.open_port()) << run.bridge->output();
  EXPECT_EQ(visible(run.receive(13)), visible("102000,02000\r"));
}

// The serial road over a pseudo-terminal pair: the test is the tablet at the master side.
struct SerialCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> sent;  // written one after another, 0.3 s apart
  const char* expected;           // the reports, "\n" for each CR
};

TEST(TabletBridgeSerial, each_layout_gives_one_report_per_key_press) {
  const SerialCase cases[] = {
      {"gtco",
       {"--format", "gtco"},
       {"01000,02000,1\r\n01000,02000,1\r\n01001,02000,1\r\n", "03000,04000,A\r\n", "03000,04000,A\r\n"},
       "101000,02000\nA03000,04000\nA03000,04000\n"},
      {"bitpad",
       {"--format", "bitpad", "--parity", "E", "--bits", "7"},
       {"1000,2000,0\r1000,2000,1\r1000,2000,1\r1000,2000,0\r1500,2500,1\r", "1500,2500,9\r"},
       "101000,02000\n101500,02500\n"},
      {"summa",
       {"--format", "summa", "--speed", "19200"},
       {"11234,05678,0\r\n11234,05678,4\r\n11234,05678,4\r\n"},
       "411234,05678\n"},
      {"calcomp",
       {"--format", "calcomp", "--units-per-inch", "2000"},
       {"024000,040000,1\r\n024000,040000,0\r\n024000,040000,:\r\n"},
       "012000,20000\n912000,20000\n"},
      {"fields",
       {"--format", "fields", "--order", "KXY", "--separator", "\\s", "--line-end", "lf", "--count-width", "6",
        "--units-per-inch", "500", "--key", "U=none", "--key", "u=none"},
       {"U 001000 002000\n1 001000 002000\n1 001000 002000\nu 001000 002000\n2 040000 010000\n"},
       "102000,04000\n280000,20000\n"},
  };
  for (const SerialCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::PtyPair tablet;
    std::vector<std::string> arguments{"--serial", tablet.slave_path(), "--hold-gap", "0.2"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    BridgeRun run(arguments);
    ASSERT_TRUE(run.open_port()) << run.bridge->output();
    for (const std::string& bytes : c.sent) {
      tablet.send(bytes);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(visible(run.receive(reports(c.expected).size())), visible(reports(c.expected)));
    run.close_port();
    EXPECT_EQ(run.bridge->wait_exit(hang_guard_ms), 0) << run.bridge->output();
  }
}

TEST(TabletBridgeSerial, bad_input_is_told_with_the_device_and_setting_and_never_sent) {
  testing::PtyPair tablet;
  BridgeRun run({"--serial", tablet.slave_path(), "--format", "gtco"});
  ASSERT_TRUE(run.open_port()) << run.bridge->output();
  // Line noise, a count of six digits and a report cut by noise, each between good reports.
  tablet.send("01000,02000,1\r\n\x13\xfe\x07garbage\r\n123456,02000,2\r\n0100");
  tablet.send("0,0200\x80,3\r\n03000,04000,3\r\n");
  EXPECT_EQ(visible(run.receive(26)), visible("101000,02000\r303000,04000\r"));
  const std::string device = "tablet_bridge: " + tablet.slave_path() + ": ";
  for (const char* why : {"1 fields between \",\" separators, the layout has 3 (--format, --separator), in --format gtco",
                          "X count \"123456\" has 6 digits, more than the layout's 5",
                          "Y count \"0200\\x80\" is not a number"})
    EXPECT_TRUE(run.bridge->wait_for(device + why, hang_guard_ms)) << why << "\n" << run.bridge->output();

  // A wrong preset: every line fails, and the run ends naming the settings to check.
  std::string calcomp_lines;
  for (int i = 0; i < 12; ++i) calcomp_lines += "024000,040000,1\r\n";
  tablet.send(calcomp_lines);
  EXPECT_EQ(run.bridge->wait_exit(hang_guard_ms), 1);
  EXPECT_NE(run.bridge->output().find(" report lines in a row do not fit --format gtco: check the tablet's output "
                                      "format, and its speed, parity and bits against --speed 9600"),
            std::string::npos)
      << run.bridge->output();
}

TEST(TabletBridgeSerial, a_tablet_that_vanishes_mid_report_ends_the_run_and_leaves_silence) {
  auto tablet = std::make_unique<testing::PtyPair>();
  BridgeRun run({"--serial", tablet->slave_path(), "--format", "summa"});
  ASSERT_TRUE(run.open_port()) << run.bridge->output();
  tablet->send("01000,02000,1\r\n03000,04");
  EXPECT_EQ(visible(run.receive(13)), visible("101000,02000\r"));
  tablet.reset();  // the cable pulled in the middle of a report
  EXPECT_EQ(run.bridge->wait_exit(hang_guard_ms), 1);
  EXPECT_NE(run.bridge->output().find("the device is gone (unplugged or switched off): no more reports"),
            std::string::npos)
      << run.bridge->output();
  EXPECT_NE(run.bridge->output().find("(8 bytes of an unfinished report are not sent)"), std::string::npos)
      << run.bridge->output();
}

TEST(TabletBridgeOpen, names_the_device_and_what_to_do) {
  struct OpenCase {
    std::vector<std::string> arguments;
    int status;
    const char* said;
  };
  const OpenCase cases[] = {
      {{"--serial", "/dev/no-such-tablet", "--format", "gtco"}, 1, "/dev/no-such-tablet: no such device"},
      {{"--evdev", "/dev/input/no-such-event"}, 1, "/dev/input/no-such-event: no such device: list the input devices"},
      {{"--serial", "/dev/null", "--format", "gtco"}, 1, "/dev/null: not a serial port"},
      {{"--serial", "/dev/ttyS0"}, 2, "--serial needs --format"},
      {{"--serial", "/dev/ttyS0", "--format", "wacom4"}, 2, "no --format wacom4 (formats: gtco, bitpad"},
      {{"--evdev", "auto", "--serial", "/dev/ttyS0"}, 2, "give one of --evdev, --serial and --replay"},
      {{"--evdev", "auto", "--button", "BTN_NOSUCH=1"}, 2, "bad --button value: BTN_NOSUCH=1"},
      {{"--replay", "/dev/null"}, 1, "not an evemu recording, so a serial capture: give its --format"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.said);
    BridgeRun run(c.arguments);
    EXPECT_EQ(run.bridge->wait_exit(hang_guard_ms), c.status);
    EXPECT_NE(run.bridge->output().find(c.said), std::string::npos) << run.bridge->output();
  }
}

TEST(TabletBridgeOpen, permission_denied_names_the_group_to_join) {
  // Root opens any device: as root the bridge runs as nobody.
  std::vector<std::string> as_user;
  if (::geteuid() == 0) {
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "running as root without setpriv to run the bridge as another user";
    as_user = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  TempDir dir;
  testing::write_file(dir.file("device"), "");
  ::chmod(dir.file("device").c_str(), 0);
  const struct {
    const char* road;
    const char* group;
  } cases[] = {{"--evdev", "input"}, {"--serial", "dialout"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.road);
    std::vector<std::string> argv = as_user;
    argv.insert(argv.end(), {program_path("tablet_bridge"), c.road, dir.file("device"), "--format", "gtco"});
    if (std::string(c.road) == "--evdev") argv.resize(argv.size() - 2);
    auto bridge = start_program(argv);
    EXPECT_EQ(bridge->wait_exit(hang_guard_ms), 1);
    const std::string group = c.group;
    EXPECT_NE(bridge->output().find(dir.file("device") + ": permission denied: join the " + group +
                                    " group: sudo usermod -aG " + group + " $USER, then log in again"),
              std::string::npos)
        << bridge->output();
  }
}

// A live device: a virtual tablet made through libevdev's uinput API, read by --evdev, then
// destroyed while the bridge reads it.
TEST(TabletBridgeUinput, a_virtual_tablet_is_read_live_and_its_loss_ends_the_run) {
  if (::access("/dev/uinput", R_OK | W_OK) != 0)
    GTEST_SKIP() << "no /dev/uinput on this machine (the kernel has no uinput, or this user may not use it): "
                    "the live evdev road is tested through recordings only";
  libevdev* description = libevdev_new();
  libevdev_set_name(description, "mapsheet virtual digitizer");
  input_absinfo x{0, 0, 121920, 0, 0, 100}, y{0, 0, 91440, 0, 0, 100};
  libevdev_enable_event_code(description, EV_ABS, ABS_X, &x);
  libevdev_enable_event_code(description, EV_ABS, ABS_Y, &y);
  for (unsigned code = BTN_0; code <= BTN_9; ++code) libevdev_enable_event_code(description, EV_KEY, code, nullptr);
  libevdev_uinput* device = nullptr;
  const int made = libevdev_uinput_create_from_device(description, LIBEVDEV_UINPUT_OPEN_MANAGED, &device);
  libevdev_free(description);
  if (made != 0) GTEST_SKIP() << "/dev/uinput refused a virtual device: " << std::strerror(-made);
  const char* devnode = libevdev_uinput_get_devnode(device);
  if (!devnode) {
    libevdev_uinput_destroy(device);
    GTEST_SKIP() << "the virtual device got no /dev/input node";
  }
  const std::string node = devnode;
  const auto write = [&](unsigned type, unsigned code, int value) {
    libevdev_uinput_write_event(device, type, code, value);
  };

  BridgeRun run({"--evdev", node});
  ASSERT_TRUE(run.open_port()) << run.bridge->output();
  // Key 3 at 1000, 2000 thousandths of an inch: 2540 and 91440 - 5080 units at 100 per mm.
  write(EV_ABS, ABS_X, 2540);
  write(EV_ABS, ABS_Y, 91440 - 5080);
  write(EV_KEY, BTN_3, 1);
  write(EV_SYN, SYN_REPORT, 0);
  write(EV_ABS, ABS_X, 2600);
  write(EV_SYN, SYN_REPORT, 0);  // moved with the key held: no report
  write(EV_KEY, BTN_3, 0);
  write(EV_SYN, SYN_REPORT, 0);
  EXPECT_EQ(visible(run.receive(13)), visible("301000,02000\r"));
  write(EV_KEY, BTN_4, 1);  // a frame never ended: the device goes first
  libevdev_uinput_destroy(device);
  EXPECT_EQ(run.bridge->wait_exit(hang_guard_ms), 1);
  EXPECT_NE(run.bridge->output().find(node + ": the device is gone"), std::string::npos) << run.bridge->output();
  EXPECT_EQ(visible(run.receive(0)), "");  // digitize hears nothing more
}

// The same presses through tablet_sim's script and through the bridge from a recording leave
// digitize's record files, printer log and screen byte for byte the same.
TEST(TabletBridgeDigitize, a_recording_gives_the_record_files_of_the_same_counts_from_tablet_sim) {
  const fs::path sheet = fs::path(__FILE__).parent_path().parent_path() / "digitize" / "testdata" / "exact_sheet";
  const std::string answers = testing::read_file((sheet / "answers.txt").string());
  // Returns digitize's screen.
  const auto digitize_with = [&](std::vector<std::string> tablet, const std::string& directory) {
    auto device = start_program(tablet, {}, directory);
    EXPECT_TRUE(device->wait_for("\n", hang_guard_ms));
    const std::string terminal = device->output().substr(0, device->output().find('\n'));
    EXPECT_TRUE(terminal.starts_with("/dev/")) << device->output();
    auto digitize = start_program({program_path("digitize")},
                                  {"MAPSHEET_COM2=" + terminal, "MAPSHEET_LPT1=" + directory + "/printer.log",
                                   "MAPSHEET_SOUND=none"},
                                  directory);
    digitize->send(answers);
    digitize->close_input();
    EXPECT_EQ(digitize->wait_exit(hang_guard_ms), 0) << digitize->screen();
    device->send_signal(SIGTERM);
    EXPECT_EQ(device->wait_exit(hang_guard_ms), 0) << device->output();
    // The summary names the files by their folder, which differs between the runs.
    std::string screen = digitize->screen();
    for (std::size_t at; (at = screen.find(directory)) != std::string::npos;) screen.replace(at, directory.size(), "DIR");
    return screen;
  };
  TempDir simulated, bridged;
  const std::string simulated_screen =
      digitize_with({program_path("tablet_sim"), (sheet / "tablet.txt").string()}, simulated.path());
  const std::string bridged_screen = digitize_with(
      {program_path("tablet_bridge"), "--replay", (testdata_dir / "exact_sheet.evemu").string()}, bridged.path());
  EXPECT_EQ(bridged_screen, simulated_screen);
  for (const char* name : {"SHEET.PNT", "SHEET.SAF", "SHEET.DEF", "printer.log"}) {
    SCOPED_TRACE(name);
    const std::string expected = testing::read_file(simulated.file(name));
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(visible(testing::read_file(bridged.file(name))), visible(expected));
  }
}

}  // namespace
}  // namespace mapsheet::bridge
