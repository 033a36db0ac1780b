#pragma once
// The host's serial port: a POSIX terminal device in raw mode, read by a receiving thread.

#include <memory>
#include <string>

#include "serial/serial_port.h"

namespace mapsheet::serial {

// Opens the terminal device at `path` for a port (configured later by start()). Raises 68
// "Device Unavailable" when it does not exist, cannot be opened, or is not a terminal.
std::unique_ptr<SerialPort> open_host_port(const std::string& path);

}  // namespace mapsheet::serial
