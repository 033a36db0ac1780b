#include "bridge/bridge_run.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "bridge/evdev_device.h"
#include "bridge/evemu_recording.h"
#include "bridge/serial_decoder.h"
#include "tools/simulated_terminal.h"

namespace mapsheet::bridge {
namespace {

constexpr std::string_view program = "tablet_bridge";
constexpr int poll_step_ms = 50;
// This many report lines in a row that fit no report are a wrong setting, not line noise: the run
// ends and says which settings to check.
constexpr long bad_lines_for_wrong_setting = 10;

volatile std::sig_atomic_t interrupted = 0;
void on_interrupt(int) { interrupted = 1; }

void say(const std::string& device, const std::string& what) {
  std::cerr << program << ": " << device << ": " << what << std::endl;
}

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The terminal offered to digitize, and the one way reports reach it.
class ReportPort {
 public:
  explicit ReportPort(int master) : master_(master) {}

  // Writes each press's report whole: a signal or a full terminal never leaves part of one.
  bool send(const std::vector<Press>& presses) {
    for (const Press& press : presses) {
      const std::optional<std::string> text = report_text(press);
      if (!text) continue;
      std::string_view rest = *text;
      while (!rest.empty()) {
        const ssize_t n = ::write(master_, rest.data(), rest.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
          if (errno == EAGAIN) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          continue;
        }
        if (n < 0) return false;
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
    }
    return true;
  }

  // True once the program has closed the terminal (after set-up); drops what it sent.
  bool closed_by_program() {
    pollfd watched{master_, POLLIN, 0};
    if (::poll(&watched, 1, 0) <= 0) return false;
    if (watched.revents & (POLLHUP | POLLERR)) return true;
    char discard[256];
    (void)!::read(master_, discard, sizeof discard);
    return false;
  }

  int fd() const { return master_; }

 private:
  int master_;
};

// Told once what waited from before the port was set up is dropped: presses from now on are sent.
void say_ready(const std::string& device) { say(device, "the port is set up: key presses go to it from now on"); }

void say_all(const std::string& device, std::vector<std::string>& problems) {
  for (const std::string& problem : problems) say(device, problem);
  problems.clear();
}

// Sleeps until `until` (steady seconds) unless interrupted or the program closes the port.
bool wait_until(double until, ReportPort& port) {
  for (;;) {
    if (interrupted || port.closed_by_program()) return false;
    const double left = until - seconds_now();
    if (left <= 0) return true;
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(left, poll_step_ms / 1000.0)));
  }
}

// The evdev road: a live device or a recording's events through one decoder.
struct EvdevSource {
  std::optional<LiveDevice> live;
  std::optional<EvemuRecording> recording;
  const libevdev* device() const { return live ? live->device.get() : recording->device.get(); }
};

std::optional<EvdevDecoder> make_decoder(const std::string& name, const libevdev* device, const BridgeOptions& options) {
  std::string why;
  const std::optional<TabletAxes> axes = tablet_axes(device, options.units_per_mm, why);
  if (!axes) {
    say(name, why);
    return std::nullopt;
  }
  return EvdevDecoder(*axes, options.buttons, libevdev_get_event_value(device, EV_ABS, ABS_X),
                      libevdev_get_event_value(device, EV_ABS, ABS_Y));
}

std::string vanished(bool inside_frame) {
  return std::string("the device is gone (unplugged or switched off): no more reports; digitize hears nothing "
                     "from the tablet until the bridge is started again") +
         (inside_frame ? " (its last, unfinished frame is not sent)" : "");
}

int run_live_evdev(LiveDevice& live, EvdevDecoder& decoder, ReportPort& port) {
  std::vector<Press> presses;
  std::vector<std::string> problems;
  bool muted = true;  // what waited in the device from before the port was set up is not sent
  for (;;) {
    if (interrupted) return 0;
    input_event event{};
    int status = libevdev_next_event(live.device.get(), LIBEVDEV_READ_FLAG_NORMAL, &event);
    if (status == LIBEVDEV_READ_STATUS_SYNC) {
      problems.push_back("the device dropped events (it sent faster than they were read): a key press may be lost");
      decoder.lose_frame();
      while ((status = libevdev_next_event(live.device.get(), LIBEVDEV_READ_FLAG_SYNC, &event)) ==
             LIBEVDEV_READ_STATUS_SYNC)
        decoder.take(event, presses, problems);
      continue;
    }
    if (status == LIBEVDEV_READ_STATUS_SUCCESS) {
      decoder.take(event, presses, problems);
      continue;
    }
    if (status != -EAGAIN) {
      say(live.path, status == -ENODEV ? vanished(decoder.inside_frame()) : std::string("read: ") + std::strerror(-status));
      return 1;
    }
    if (muted) {
      presses.clear();
      say_ready(live.path);
    }
    muted = false;
    say_all(live.path, problems);
    if (!port.send(presses)) return 1;
    presses.clear();
    pollfd watched[2] = {{live.fd, POLLIN, 0}, {port.fd(), POLLIN, 0}};
    if (::poll(watched, 2, poll_step_ms) < 0 && errno != EINTR) return 1;
    if (port.closed_by_program()) return 0;
    if (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL) && !(watched[0].revents & POLLIN)) {
      say(live.path, vanished(decoder.inside_frame()));
      return 1;
    }
  }
}

int replay_evemu(const std::string& name, const EvemuRecording& recording, EvdevDecoder& decoder, ReportPort& port) {
  std::vector<Press> presses;
  std::vector<std::string> problems;
  say_ready(name);
  const double start = seconds_now();
  const double first = recording.events.empty() ? 0 : recording.events.front().seconds;
  for (const RecordedEvent& recorded : recording.events) {
    if (!wait_until(start + recorded.seconds - first, port)) return 0;
    decoder.take(recorded.event, presses, problems);
    say_all(name, problems);
    if (!port.send(presses)) return 1;
    presses.clear();
  }
  if (decoder.inside_frame()) {
    say(name, "the recording ends inside an event frame, where the device vanished: " + vanished(true));
    return 1;
  }
  tools::wait_for_close(port.fd(), interrupted);
  return 0;
}

int run_evdev(const BridgeOptions& options, EvdevSource& source, ReportPort& port, const std::string& name) {
  std::optional<EvdevDecoder> decoder = make_decoder(name, source.device(), options);
  if (!decoder) return 1;
  if (source.live) return run_live_evdev(*source.live, *decoder, port);
  return replay_evemu(name, *source.recording, *decoder, port);
}

// Ends the run when the line keeps sending what fits no report.
bool wrong_setting(const std::string& name, const SerialDecoder& decoder, const BridgeOptions& options) {
  if (decoder.bad_lines_in_a_row() < bad_lines_for_wrong_setting) return false;
  say(name, std::to_string(decoder.bad_lines_in_a_row()) + " report lines in a row do not fit --format " +
                options.layout->name + ": check the tablet's output format, and its speed, parity and bits " +
                "against --speed " + std::to_string(options.line.speed) + " --parity " + options.line.parity +
                " --bits " + std::to_string(options.line.data_bits));
  return true;
}

std::string unfinished(std::size_t bytes) {
  return " (" + std::to_string(bytes) + " bytes of an unfinished report are not sent)";
}

int run_serial_line(const BridgeOptions& options, int fd, ReportPort& port) {
  const std::string& name = options.source;
  SerialDecoder decoder(*options.layout, options.hold_gap_seconds);
  std::vector<Press> presses;
  std::vector<std::string> problems;
  ::tcflush(fd, TCIFLUSH);  // what the tablet sent before the port was set up is not sent
  say_ready(name);
  for (;;) {
    if (interrupted) return 0;
    pollfd watched[2] = {{fd, POLLIN, 0}, {port.fd(), POLLIN, 0}};
    if (::poll(watched, 2, poll_step_ms) < 0 && errno != EINTR) return 1;
    if (port.closed_by_program()) return 0;
    if (!(watched[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
    char bytes[512];
    const ssize_t n = ::read(fd, bytes, sizeof bytes);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) {
      say(name, vanished(false) + (decoder.pending() ? unfinished(decoder.pending()) : ""));
      return 1;
    }
    decoder.take(std::string_view(bytes, static_cast<std::size_t>(n)), seconds_now(), presses, problems);
    say_all(name, problems);
    if (!port.send(presses)) return 1;
    presses.clear();
    if (wrong_setting(name, decoder, options)) return 1;
  }
}

// A raw capture has no times of its own: its bytes come as the line brings them, one after
// another at the line's speed.
int replay_serial_capture(const BridgeOptions& options, const std::string& bytes, ReportPort& port) {
  const std::string& name = options.source;
  SerialDecoder decoder(*options.layout, options.hold_gap_seconds);
  std::vector<Press> presses;
  std::vector<std::string> problems;
  const double per_character = character_seconds(options.line);
  say_ready(name);
  const double start = seconds_now();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const double at = static_cast<double>(i) * per_character;
    if (bytes[i] == '\r' || bytes[i] == '\n' || i + 1 == bytes.size())
      if (!wait_until(start + at, port)) return 0;
    decoder.take(std::string_view(bytes).substr(i, 1), at, presses, problems);
    say_all(name, problems);
    if (!port.send(presses)) return 1;
    presses.clear();
    if (wrong_setting(name, decoder, options)) return 1;
  }
  if (decoder.pending()) {
    say(name, "the capture ends inside a report line, where the device vanished:" + unfinished(decoder.pending()));
    return 1;
  }
  tools::wait_for_close(port.fd(), interrupted);
  return 0;
}

// What the run reads, opened before the terminal is offered so that a wrong device is told at once.
struct OpenedSource {
  EvdevSource evdev;
  int serial_fd = -1;
  std::string capture;  // a raw serial capture's bytes
};

std::optional<OpenedSource> open_source(const BridgeOptions& options) {
  OpenedSource opened;
  std::string why;
  if (options.road == Road::evdev) {
    opened.evdev.live = open_live_device(options.source, options.buttons, why);
    if (!opened.evdev.live) {
      std::cerr << program << ": " << why << std::endl;
      return std::nullopt;
    }
    if (options.grab && libevdev_grab(opened.evdev.live->device.get(), LIBEVDEV_GRAB) != 0)
      say(opened.evdev.live->path, "another program holds the device: its pointer also moves the desktop's");
    return opened;
  }
  if (options.road == Road::serial) {
    opened.serial_fd = open_serial_line(options.source, options.line, why);
    if (opened.serial_fd < 0) {
      std::cerr << program << ": " << why << std::endl;
      return std::nullopt;
    }
    return opened;
  }
  std::ifstream file(options.source, std::ios::binary);
  if (!file) {
    say(options.source, std::string("cannot read the recording: ") + std::strerror(errno));
    return std::nullopt;
  }
  std::string first_line;
  std::getline(file, first_line);
  file.clear();
  file.seekg(0);
  if (is_evemu_header(first_line)) {
    opened.evdev.recording = read_evemu_recording(file, why);
    if (!opened.evdev.recording) {
      say(options.source, why);
      return std::nullopt;
    }
    return opened;
  }
  if (!options.layout) {
    say(options.source, "not an evemu recording, so a serial capture: give its --format");
    return std::nullopt;
  }
  opened.capture.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return opened;
}

}  // namespace

int run_bridge(const BridgeOptions& options) {
  std::optional<OpenedSource> source = open_source(options);
  if (!source) return 1;
  if (source->evdev.live || source->evdev.recording) {
    // The axes are checked before the terminal is offered, too.
    std::string why;
    if (!tablet_axes(source->evdev.device(), options.units_per_mm, why)) {
      say(options.source, why);
      return 1;
    }
  }

  tools::catch_end_signals(on_interrupt);
  const std::optional<tools::SimulatedTerminal> terminal = tools::open_simulated_terminal(program);
  if (!terminal) return 1;
  if (!tools::watch_port_set_up(program, terminal->master)) return 1;
  if (!tools::announce_terminal(program, terminal->path, options.link)) return 1;
  ReportPort port(terminal->master);

  int status = 0;
  if (tools::wait_for_port_set_up(terminal->master, interrupted)) {
    if (source->evdev.live || source->evdev.recording)
      status = run_evdev(options, source->evdev, port, source->evdev.live ? source->evdev.live->path : options.source);
    else if (source->serial_fd >= 0)
      status = run_serial_line(options, source->serial_fd, port);
    else
      status = replay_serial_capture(options, source->capture, port);
  }
  if (source->evdev.live) close_live_device(*source->evdev.live);
  if (source->serial_fd >= 0) ::close(source->serial_fd);
  if (!options.link.empty()) ::unlink(options.link.c_str());
  return status;
}

}  // namespace mapsheet::bridge
