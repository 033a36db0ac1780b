#include "testing/unprivileged_user.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "testing/temp_dir.h"

namespace mapsheet::testing {
namespace {

constexpr const char* setpriv_program = "/usr/bin/setpriv";
constexpr const char* nobody_id = "65534";  // the user nobody and the group nogroup on Debian
constexpr mode_t group_only = 0660;
constexpr mode_t anyone_writes = 01777;

[[noreturn]] void give_up(const std::string& what) {
  std::perror(what.c_str());
  std::abort();
}

}  // namespace

UnprivilegedCommand as_unprivileged_user(std::vector<std::string> argv) {
  if (::geteuid() != 0) return {{}, "not root: cannot run a program as another user"};
  if (::access(setpriv_program, X_OK) != 0) return {{}, "no setpriv (util-linux) to run a program as another user"};
  std::vector<std::string> command = {setpriv_program, std::string("--reuid=") + nobody_id,
                                      std::string("--regid=") + nobody_id, "--clear-groups", "--"};
  command.insert(command.end(), argv.begin(), argv.end());
  return {command, {}};
}

void make_group_only_device(const std::string& path, const std::string& directory) {
  write_file(path, "");
  const group* dialout = ::getgrnam("dialout");
  if (dialout == nullptr) give_up("no group dialout");
  if (::chown(path.c_str(), 0, dialout->gr_gid) != 0 || ::chmod(path.c_str(), group_only) != 0) give_up(path);
  if (::chmod(directory.c_str(), anyone_writes) != 0) give_up(directory);
}

}  // namespace mapsheet::testing
