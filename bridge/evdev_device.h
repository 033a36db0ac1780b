#pragma once
// libevdev devices the bridge reads: a live device opened by path (or the first tablet found), and
// a device described by a recording's header.

#include <libevdev/libevdev.h>

#include <memory>
#include <optional>
#include <string>

#include "bridge/evdev_decoder.h"

namespace mapsheet::bridge {

struct FreeDevice {
  void operator()(libevdev* device) const { libevdev_free(device); }
};
using DevicePointer = std::unique_ptr<libevdev, FreeDevice>;

// An open live device: its path, descriptor (non-blocking) and libevdev state.
struct LiveDevice {
  std::string path;
  int fd = -1;
  DevicePointer device;
};

// Opens `path` ("auto": the first /dev/input/event* that looks like a tablet by `table`). No value
// after setting `why` to a message naming the device and what to do (the input group on
// permission denied, how to list the devices when none is found).
std::optional<LiveDevice> open_live_device(const std::string& path, const ButtonTable& table, std::string& why);
// Closes the device's descriptor.
void close_live_device(LiveDevice& device);

}  // namespace mapsheet::bridge
