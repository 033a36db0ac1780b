#pragma once
// COM1 and COM2 on the host: the device behind each port, and the opener the text layer uses for
// COM1:/COM2: channel names.

#include <memory>
#include <string>
#include <string_view>

#include "textio/device.h"

namespace mapsheet::serial {

// The device path of "COM1" or "COM2": $MAPSHEET_COM1 / $MAPSHEET_COM2 when set and not empty,
// else /dev/ttyS0 / /dev/ttyS1.
std::string host_device_path(std::string_view port);

// Opens a serial channel on `port` ("COM1" or "COM2") for channel `number` with the option text.
// Raises 68 when the port's device does not exist or cannot be opened as a terminal, 55 when the
// port is open under another channel, 64 for bad options, 24 when a watched line stays down.
std::unique_ptr<textio::DeviceLink> open_serial_device(std::string_view port, std::string_view options, int number);

// Registers open_serial_device as the text layer's opener for COM names (program start).
void register_serial_devices();

}  // namespace mapsheet::serial
