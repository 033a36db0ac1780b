#include "serial/device_access.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "textio/system_calls.h"

namespace mapsheet::serial {
namespace {

constexpr gid_t superuser_group = 0;  // joining it is no remedy anyone should be told
constexpr mode_t group_read_write = S_IRGRP | S_IWGRP;
constexpr std::size_t group_entry_buffer = 16384;

// The group that may read and write `device`, by name; empty when there is none to join.
std::string device_group(const std::string& device) {
  struct stat info {};
  if (textio::system_calls().stat(device.c_str(), &info) != 0) return {};
  if ((info.st_mode & group_read_write) != group_read_write || info.st_gid == superuser_group) return {};
  group entry{};
  group* found = nullptr;
  std::vector<char> buffer(group_entry_buffer);
  if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return found->gr_name;
}

}  // namespace

std::string group_access_remedy(const std::string& device, std::string_view usual_group) {
  std::string group = device_group(device);
  if (group.empty()) group = usual_group;
  return "join the " + group + " group: sudo usermod -aG " + group + " $USER, then log in again";
}

}  // namespace mapsheet::serial
