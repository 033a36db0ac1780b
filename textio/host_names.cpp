/*
 * Splits a channel name into a device with its options, or a drive letter with a short disk name,
 * and later finds the host file that the short name stands for. parse_channel_name cuts at the
 * first colon and passes disk names to short_name_of; parse_disk_file_name adds the refusal of
 * devices. The result goes to host_path, which gets the folder from drive_directory and searches
 * it. Parsing never looks at the disk or the environment; only these later steps do.
 */
#include "textio/host_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "textio/failure.h"
#include "textio/system_calls.h"

namespace mapsheet::textio {
namespace {

constexpr std::size_t base_positions = 8;
constexpr std::size_t extension_positions = 3;
constexpr char first_printable = 32;

constexpr std::array<std::pair<std::string_view, DeviceName>, 7> device_names{{
    {"COM1", DeviceName::com1},
    {"COM2", DeviceName::com2},
    {"LPT1", DeviceName::lpt1},
    {"LPT2", DeviceName::lpt2},
    {"LPT3", DeviceName::lpt3},
    {"SCRN", DeviceName::scrn},
    {"KYBD", DeviceName::kybd},
}};

// Changes only a to z, whatever the locale, so other bytes compare exactly as they are.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_upper(x) == ascii_upper(y);
         });
}

bool is_short_name_char(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // The point is not in the set, so a second one is refused: "A.B.C" splits into "A" and "B.C",
  // and "B.C" fails.
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// "ABCDEFGHIJKL" -> "ABCDEFGH.IJK"; "AB.CDEF" -> "AB.CDE"; raises 52 for anything else malformed.
std::string short_name_of(std::string_view disk_name) {
  if (disk_name.empty() || disk_name.front() == '.') raise_failure(failure_codes::bad_file_number);
  auto point = disk_name.find('.');
  std::string_view base = disk_name.substr(0, point);
  std::string_view extension = point == std::string_view::npos ? std::string_view{} : disk_name.substr(point + 1);
  auto valid = [](std::string_view part) { return std::all_of(part.begin(), part.end(), is_short_name_char); };
  // Both parts are checked whole, before the cut, so a bad character raises even in a position
  // that would be dropped.
  if (!valid(base) || !valid(extension)) raise_failure(failure_codes::bad_file_number);
  if (point == std::string_view::npos) {
    if (base.size() <= base_positions) return std::string(base);
    // The base has at least 9 characters here, so the extension is never empty: "ABCDEFGHI" gives
    // "ABCDEFGH.I".
    return std::string(base.substr(0, base_positions)) + "." +
           std::string(base.substr(base_positions, extension_positions));
  }
  // Only a name without a point runs on into the extension; "ABCDEFGHI.X" raises.
  if (base.size() > base_positions) raise_failure(failure_codes::bad_file_number);
  // Drops a trailing point, so "ABC." and "ABC" name the same file.
  if (extension.empty()) return std::string(base);
  return std::string(base) + "." + std::string(extension.substr(0, extension_positions));
}

bool exists(const std::string& path) {
  struct stat info {};
  return system_calls().stat(path.c_str(), &info) == 0;
}

}  // namespace

ChannelName parse_channel_name(std::string_view name) {
  // The cast keeps bytes from 128 up from counting as negative where char is signed. They pass
  // here and may stand in a device's options; short_name_of refuses them in a disk name.
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < first_printable; }))
    raise_failure(failure_codes::bad_file_number);
  ChannelName parsed;
  std::string_view disk_name = name;
  if (auto colon = name.find(':'); colon != std::string_view::npos) {
    std::string_view prefix = name.substr(0, colon);
    std::string_view rest = name.substr(colon + 1);
    if (prefix.size() == 1 && std::isalpha(static_cast<unsigned char>(prefix[0])) != 0) {
      parsed.drive = ascii_upper(prefix[0]);
      // A second colon, or nothing after the drive's colon, is left for short_name_of to refuse.
      disk_name = rest;
    } else {
      auto known = std::find_if(device_names.begin(), device_names.end(),
                                [&](const auto& entry) { return same_ignoring_case(entry.first, prefix); });
      if (known == device_names.end()) raise_failure(failure_codes::bad_file_number);
      parsed.device = known->second;
      // Kept as written, further colons included; returning here leaves drive and short_name at
      // their defaults.
      parsed.options = std::string(rest);
      return parsed;
    }
  }
  parsed.short_name = short_name_of(disk_name);
  return parsed;
}

ChannelName parse_disk_file_name(std::string_view name) {
  ChannelName parsed = parse_channel_name(name);
  if (parsed.device != DeviceName::none) raise_failure(failure_codes::bad_file_number);
  return parsed;
}

std::string drive_directory(char drive) {
  if (drive == 0) return ".";
  std::string setting = std::string("MAPSHEET_DRIVE_") + drive;
  const char* directory = std::getenv(setting.c_str());
  std::error_code error;
  // The null test must come before the dereference. With the error_code overload a failed lookup
  // gives false instead of throwing, so it ends in the same failure as a missing setting.
  if (directory == nullptr || *directory == '\0' || !std::filesystem::is_directory(directory, error))
    raise_failure(failure_codes::disk_not_ready);
  return directory;
}

std::string host_path(const ChannelName& name) {
  std::string directory = drive_directory(name.drive);
  std::string exact = directory + "/" + name.short_name;
  if (exists(exact)) return exact;
  std::optional<std::string> match;
  std::error_code error;
  // Errors on opening or advancing end the loop instead of throwing, and the name falls back to
  // what was found so far.
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    std::string found = it->path().filename().string();
    // Directory order is unspecified, so the smallest name is kept to make the choice repeatable:
    // of "plot.dat" and "Plot.dat", "Plot.dat" wins because 'P' sorts before 'p'.
    if (same_ignoring_case(found, name.short_name) && (!match || found < *match)) match = found;
  }
  return match ? directory + "/" + *match : exact;
}

}  // namespace mapsheet::textio
