#include "bridge/evdev_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "serial/device_access.h"

namespace mapsheet::bridge {
namespace {

constexpr std::string_view input_group = "input";  // the group of input event devices on Debian

std::optional<LiveDevice> open_path(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == EACCES || error == EPERM)
      why = path + ": permission denied: " + serial::group_access_remedy(path, input_group);
    else if (error == ENOENT)
      why = path + ": no such device: list the input devices with ls -l /dev/input/by-id/ (or evemu-describe)";
    else
      why = path + ": " + std::strerror(error);
    return std::nullopt;
  }
  libevdev* device = nullptr;
  const int status = libevdev_new_from_fd(fd, &device);
  if (status < 0) {
    why = path + ": not an input event device (" + std::strerror(-status) + ")";
    ::close(fd);
    return std::nullopt;
  }
  return LiveDevice{path, fd, DevicePointer(device)};
}

// The event devices in number order (event2 before event10).
std::vector<std::string> event_device_paths() {
  std::vector<std::pair<long, std::string>> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/input", error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("event")) continue;
    found.emplace_back(std::strtol(name.c_str() + 5, nullptr, 10), entry.path().string());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& [number, path] : found) paths.push_back(std::move(path));
  return paths;
}

}  // namespace

std::optional<LiveDevice> open_live_device(const std::string& path, const ButtonTable& table, std::string& why) {
  if (path != "auto") return open_path(path, why);
  std::string denied;  // the first device this user may not read
  for (const std::string& candidate : event_device_paths()) {
    std::string reason;
    std::optional<LiveDevice> live = open_path(candidate, reason);
    if (!live) {
      if (denied.empty() && reason.find("permission denied") != std::string::npos) denied = candidate;
      continue;
    }
    if (looks_like_tablet(live->device.get(), table)) return live;
    close_live_device(*live);
  }
  why = !denied.empty() ? "--evdev auto: no tablet among the input devices this user may read: " +
                              serial::group_access_remedy(denied, input_group)
               : "--evdev auto: no input device has ABS_X, ABS_Y and a button (is the tablet plugged in? "
                 "ls -l /dev/input/by-id/ lists the devices)";
  return std::nullopt;
}

void close_live_device(LiveDevice& device) {
  device.device.reset();
  if (device.fd >= 0) ::close(device.fd);
  device.fd = -1;
}

}  // namespace mapsheet::bridge
