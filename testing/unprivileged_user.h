#pragma once
// Runs a program as a user outside the device groups, so a device only its group may open is
// refused as it is on a machine where the user was never added to that group. Root is let in
// everywhere, and the test suite runs as root in CI.

#include <string>
#include <vector>

namespace mapsheet::testing {

// The command that runs `argv` as the user nobody with no supplementary groups (through setpriv),
// or, when this process cannot switch users (it is not root, or setpriv is missing), empty
// `argv` and the reason in `why_not`.
struct UnprivilegedCommand {
  std::vector<std::string> argv;
  std::string why_not;
};
UnprivilegedCommand as_unprivileged_user(std::vector<std::string> argv);

// Makes `path` a file that only root and the group dialout may read and write, as the serial
// ports are (root:dialout, mode 0660), and `directory` one any user may write in. Aborts the test
// program when it cannot.
void make_group_only_device(const std::string& path, const std::string& directory);

}  // namespace mapsheet::testing
