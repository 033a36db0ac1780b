#include "serial/device_access.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "textio/system_calls.h"

namespace mapsheet::serial {
namespace {

// The group named is the device's own when it gives that group access; otherwise dialout, where
// Debian puts its serial ports.
TEST(group_access_remedy, names_the_device_group_or_dialout) {
  const auto gid_of = [](const char* name) -> std::optional<gid_t> {
    const group* found = ::getgrnam(name);  // a static entry, overwritten by the next call
    return found ? std::optional<gid_t>(found->gr_gid) : std::nullopt;
  };
  const std::optional<gid_t> uucp = gid_of("uucp");
  const std::optional<gid_t> dialout = gid_of("dialout");
  if (!uucp || !dialout) GTEST_SKIP() << "no groups uucp and dialout on this machine";
  struct Case {
    const char* what;
    gid_t gid;
    mode_t mode;
    bool exists;
    std::string group;
  };
  const Case cases[] = {
      {"a port of another group (as on hosts that give serial ports to uucp)", *uucp, S_IFCHR | 0660, true,
       "uucp"},
      {"a serial port", *dialout, S_IFCHR | 0660, true, "dialout"},
      {"a device of root's group", 0, S_IFCHR | 0660, true, "dialout"},
      {"a device its group may only read", *uucp, S_IFCHR | 0640, true, "dialout"},
      {"a device that is gone", *uucp, S_IFCHR | 0660, false, "dialout"},
  };
  for (const Case& c : cases) {
    textio::SystemCalls calls = textio::system_calls();
    calls.stat = [&c](const char*, struct stat* info) {
      if (!c.exists) return errno = ENOENT, -1;
      *info = {};
      info->st_gid = c.gid;
      info->st_mode = c.mode;
      return 0;
    };
    textio::ScopedSystemCalls injected(calls);
    EXPECT_EQ(group_access_remedy("/dev/device"),
              "join the " + c.group + " group: sudo usermod -aG " + c.group + " $USER, then log in again")
        << c.what;
  }
}

}  // namespace
}  // namespace mapsheet::serial
