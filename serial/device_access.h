#pragma once
// What a user can do about a device the system will not let them open.

#include <string>

namespace mapsheet::serial {

// The line that follows "Permission denied" on `device`: the group to join and the command that
// joins it, "join the dialout group: sudo usermod -aG dialout $USER, then log in again". The group
// is the one the device belongs to when it gives its group access, else dialout (the group of
// serial ports on Debian).
std::string group_access_remedy(const std::string& device);

}  // namespace mapsheet::serial
