#include "serial/serial_devices.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "serial/clock.h"
#include "serial/device_access.h"
#include "serial/serial_channel.h"
#include "serial/serial_options.h"
#include "serial/serial_port_posix.h"
#include "textio/failure.h"
#include "textio/file_descriptor.h"
#include "textio/system_calls.h"

namespace mapsheet::serial {
namespace {

struct PortEntry {
  std::string_view name;
  const char* setting;
  const char* default_device;
};
constexpr std::array<PortEntry, 2> ports = {{{"COM1", "MAPSHEET_COM1", "/dev/ttyS0"}, {"COM2", "MAPSHEET_COM2", "/dev/ttyS1"}}};
constexpr int no_channel = 0;

// The channel number each port is open under (no_channel when closed).
std::mutex owners_mutex;
std::array<int, ports.size()> owners = {no_channel, no_channel};

std::size_t port_index(std::string_view port) {
  for (std::size_t i = 0; i < ports.size(); ++i)
    if (ports[i].name == port) return i;
  textio::raise_failure(textio::failure_codes::device_unavailable);
}

// A serial channel that frees its port for other channel numbers when it closes.
class OwnedSerialLink final : public textio::DeviceLink {
 public:
  OwnedSerialLink(std::unique_ptr<SerialChannel> channel, std::size_t port) : channel_(std::move(channel)), port_(port) {}
  ~OwnedSerialLink() override { close(); }
  char read_char() override { return channel_->read_char(); }
  void put_back(char c) override { channel_->put_back(c); }
  void write(std::string_view bytes) override { channel_->write(bytes); }
  textio::DeviceCounts counts() override { return released_ ? textio::DeviceCounts{} : channel_->counts(); }
  void close() noexcept override {
    if (released_) return;
    released_ = true;
    channel_->close();
    std::lock_guard lock(owners_mutex);
    owners[port_] = no_channel;
  }

 private:
  std::unique_ptr<SerialChannel> channel_;
  std::size_t port_;
  bool released_ = false;
};

}  // namespace

std::string host_device_path(std::string_view port) {
  const PortEntry& entry = ports[port_index(port)];
  const char* configured = std::getenv(entry.setting);
  return configured && *configured ? configured : entry.default_device;
}

PortCheck check_port(std::string_view port) {
  const PortEntry& entry = ports[port_index(port)];
  const char* configured = std::getenv(entry.setting);
  PortCheck check{host_device_path(port), entry.setting, configured != nullptr && *configured != '\0', {}, {}};
  // Non-blocking, so that a modem line that is down does not hold the open; no settings are
  // changed, so a device (or a simulator) waiting for its program's set-up sees nothing of this.
  const textio::FileDescriptor fd(textio::system_calls().open(check.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK, 0));
  if (!fd.is_open()) {
    const int error = errno;
    check.problem = std::strerror(error);
    if (error == EACCES) check.remedy = group_access_remedy(check.device);
  } else if (textio::system_calls().isatty(fd.get()) != 1)
    check.problem = "not a serial port (no terminal device)";
  return check;
}

std::string port_problem_line(std::string_view use, const PortCheck& check) {
  return std::string(use) + " port " + check.device + " (" + std::string(check.setting) + "): " + check.problem;
}

std::vector<std::string> port_problem_lines(std::string_view use, const PortCheck& check) {
  std::vector<std::string> lines{port_problem_line(use, check)};
  if (!check.remedy.empty()) lines.push_back(check.remedy);
  return lines;
}

std::string port_failure_note(std::string_view use, std::string_view port, int code) {
  PortCheck check = check_port(port);
  if (check.problem.empty() && code == textio::failure_codes::device_timeout)
    check.problem = "no handshake (CTS or DSR stayed down): is the device on and connected?";
  if (check.problem.empty()) return {};
  std::string note;
  for (const std::string& line : port_problem_lines(use, check)) note.append(note.empty() ? "" : "\n").append(line);
  return note;
}

std::unique_ptr<textio::DeviceLink> open_serial_device(std::string_view port, std::string_view options, int number) {
  std::size_t index = port_index(port);
  std::string path = host_device_path(port);
  struct stat status {};
  if (textio::system_calls().stat(path.c_str(), &status) != 0) textio::raise_failure(textio::failure_codes::device_unavailable);
  {
    std::lock_guard lock(owners_mutex);
    if (owners[index] != no_channel) textio::raise_failure(textio::failure_codes::file_already_open);
  }
  // A device that is no terminal is a port the machine does not have: 68 before the options' 64.
  std::unique_ptr<SerialPort> host_port = open_host_port(path);
  SerialSettings settings = parse_serial_options(options);
  auto channel = std::make_unique<SerialChannel>(std::move(host_port), settings, steady_clock());
  std::lock_guard lock(owners_mutex);
  owners[index] = number;
  return std::make_unique<OwnedSerialLink>(std::move(channel), index);
}

void register_serial_devices() { textio::set_device_opener(open_serial_device); }

}  // namespace mapsheet::serial
