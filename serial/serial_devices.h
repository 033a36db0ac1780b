#pragma once
// COM1 and COM2 on the host: the device behind each port, and the opener the text layer uses for
// COM1:/COM2: channel names.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textio/device.h"

namespace mapsheet::serial {

// The device path of "COM1" or "COM2": $MAPSHEET_COM1 / $MAPSHEET_COM2 when set and not empty,
// else /dev/ttyS0 / /dev/ttyS1.
std::string host_device_path(std::string_view port);

// A look at `port`'s device before it is needed, for messages a user can act on.
struct PortCheck {
  std::string device;        // the host device path
  std::string_view setting;  // the setting that names it: "MAPSHEET_COM2"
  bool configured = false;   // the setting is set (not the default device)
  std::string problem;       // why it does not open as a terminal, in the host's words; empty when it does
  std::string remedy;        // what the user can do about it, when known: the group to join
};

// Opens `port`'s device ("COM1" or "COM2") as the channel would, without setting it up, and closes it.
PortCheck check_port(std::string_view port);

// The line naming what the port is for, its device, its setting and its problem:
// "tablet port /dev/ttyS1 (MAPSHEET_COM2): No such file or directory".
std::string port_problem_line(std::string_view use, const PortCheck& check);

// The lines to show for a port with a problem: port_problem_line, then the remedy when there is one.
std::vector<std::string> port_problem_lines(std::string_view use, const PortCheck& check);

// The lines (separated by line ends) to show after a failed open of `port` with failure `code`:
// its problem as check_port finds it now, with its remedy, or for a device that opens, what the
// failure means there; empty when there is nothing to add.
std::string port_failure_note(std::string_view use, std::string_view port, int code);

// Opens a serial channel on `port` ("COM1" or "COM2") for channel `number` with the option text.
// Raises 68 when the port's device does not exist or cannot be opened as a terminal, 55 when the
// port is open under another channel, 64 for bad options, 24 when a watched line stays down.
std::unique_ptr<textio::DeviceLink> open_serial_device(std::string_view port, std::string_view options, int number);

// Registers open_serial_device as the text layer's opener for COM names (program start).
void register_serial_devices();

}  // namespace mapsheet::serial
