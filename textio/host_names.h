#pragma once
// Names given to open_channel: device names, drive letters and short disk names, and how a short
// name becomes a file of the host.
//
// A short name is at most 8 characters, an optional point and at most 3 more; a name without a
// point continues into the extension after 8 characters, and anything past those 11 positions is
// ignored. Only DOS short-name characters are taken (letters, digits and ! # $ % & ' ( ) - @ ^ _ `
// { } ~), so no name can hold a path separator or reach outside its directory. The file lives in
// the current directory, or for a drive letter in the directory MAPSHEET_DRIVE_<letter> names.

#include <string>
#include <string_view>

namespace mapsheet::textio {

enum class DeviceName { none, com1, com2, lpt1, lpt2, lpt3, scrn, kybd };

// A parsed channel name: a device (with the text after its colon) or a disk file.
struct ChannelName {
  DeviceName device = DeviceName::none;
  std::string options;     // the text after a device's colon (the serial option string)
  char drive = 0;          // 'A' to 'Z', or 0 for the current directory
  std::string short_name;  // the disk name as written, cut to its 8 + 3 positions ("ABCDEFGH.IJK")
};

// Parses a name; a colon with nothing before it, an unknown device, a bad or empty short name, or
// a character below code 32 raises 52 "Bad file number".
ChannelName parse_channel_name(std::string_view name);

// Parses a name that must stand for a disk file (a record file, for one): as parse_channel_name,
// and a device name (LPT1:, SCRN:, KYBD:, COM2: ...) raises 52 too, so that lines meant for the
// disk never go to a port, the printer or the screen, nor are read from the keyboard.
ChannelName parse_disk_file_name(std::string_view name);

// The host directory of a drive letter (0: the current directory, "."). A letter without a
// MAPSHEET_DRIVE_<letter> setting, or whose setting is not a directory, raises 71 "Disk not Ready".
std::string drive_directory(char drive);

// The host path of a disk name: the file of that name in its drive's directory; when that is
// missing, an existing file whose name differs only in letter case (the first in name order);
// otherwise the name as written. Raises 71 as drive_directory does.
std::string host_path(const ChannelName& name);

}  // namespace mapsheet::textio
