#pragma once
// What a user can do about a device the system will not let them open.

#include <string>
#include <string_view>

namespace mapsheet::serial {

// The line that follows "Permission denied" on `device`: the group to join and the command that
// joins it, "join the dialout group: sudo usermod -aG dialout $USER, then log in again". The group
// is the one the device belongs to when it gives its group access, else `usual_group` (dialout,
// the group of serial ports on Debian; input for input event devices).
std::string group_access_remedy(const std::string& device, std::string_view usual_group = "dialout");

}  // namespace mapsheet::serial
