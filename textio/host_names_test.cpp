/*
 * Runs parse_channel_name over a table of accepted names and compares every field of the result,
 * so a disk name must leave the device fields at their defaults and a device name the disk fields.
 */
#include "textio/host_names.h"

#include <gtest/gtest.h>

#include <vector>

namespace mapsheet::textio {
namespace {

TEST(parse_channel_name, devices_drives_and_short_names) {
  struct Case {
    const char* name;
    DeviceName device;
    const char* options;
    char drive;
    const char* short_name;
  };
  // Device prefixes match in any letter case and a drive letter comes back in upper case, but the
  // short name keeps its case: "b:Plot~1.$$$" gives 'B' and "Plot~1.$$$".
  const std::vector<Case> cases = {
      {"SHEET.PNT", DeviceName::none, "", 0, "SHEET.PNT"},
      {"sheet", DeviceName::none, "", 0, "sheet"},
      {"ABCDEFGHIJKLMN", DeviceName::none, "", 0, "ABCDEFGH.IJK"},  // runs on into the extension
      {"AB.CDEF", DeviceName::none, "", 0, "AB.CDE"},               // past 11 positions ignored
      {"ABC.", DeviceName::none, "", 0, "ABC"},
      {"b:Plot~1.$$$", DeviceName::none, "", 'B', "Plot~1.$$$"},
      {"com2:1200,N,8,1", DeviceName::com2, "1200,N,8,1", 0, ""},
      {"COM1:", DeviceName::com1, "", 0, ""},
      {"Lpt3:", DeviceName::lpt3, "", 0, ""},
      {"SCRN:", DeviceName::scrn, "", 0, ""},
      {"kybd:", DeviceName::kybd, "", 0, ""},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since the rows share the same expectations.
    SCOPED_TRACE(c.name);
    ChannelName parsed = parse_channel_name(c.name);
    EXPECT_EQ(parsed.device, c.device);
    EXPECT_EQ(parsed.options, c.options);
    EXPECT_EQ(parsed.drive, c.drive);
    EXPECT_EQ(parsed.short_name, c.short_name);
  }
}

}  // namespace
}  // namespace mapsheet::textio
