#include "screen/sheet_file.h"

#include <strings.h>
#include <unistd.h>

#include <filesystem>

#include "textio/failure.h"
#include "textio/host_names.h"
#include "textio/user_facts.h"

namespace mapsheet::screen {
namespace {

constexpr std::string_view point_extension = textio::point_file_extension;
constexpr std::string_view corner_extension = textio::corner_file_extension;

// `folder`/`name`, or the file there whose name differs only in letter case, as digitize finds it.
std::string in_any_case(const std::filesystem::path& folder, const std::string& name) {
  std::error_code failed;
  if (std::filesystem::exists(folder / name, failed)) return (folder / name).string();
  for (const auto& entry : std::filesystem::directory_iterator(folder, failed))
    if (::strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0) return entry.path().string();
  return (folder / name).string();
}

}  // namespace

SheetPath corner_file_of_base(const std::string& base) {
  try {
    const std::string path = textio::host_path(textio::parse_disk_file_name(base + std::string(corner_extension)));
    // Absolute, so the page names the files it writes beside it in full.
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
    return {failed ? path : absolute.lexically_normal().string(), {}};
  } catch (const textio::UntrappedFailure& failure) {
    return {std::nullopt, "--sheet " + base + ": not a base name digitize takes (" +
                              std::string(textio::failure_message(failure.code)) + ")"};
  }
}

std::optional<std::string> corner_file_of_process(pid_t pid) {
  std::error_code failed;
  const std::filesystem::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(descriptors, failed)) {
    const std::filesystem::path file = std::filesystem::read_symlink(entry.path(), failed);
    if (failed) continue;
    const std::string name = file.filename().string();
    if (name.size() <= point_extension.size() ||
        ::strcasecmp(name.c_str() + name.size() - point_extension.size(), point_extension.data()) != 0)
      continue;
    const std::string stem = name.substr(0, name.size() - point_extension.size());
    return in_any_case(file.parent_path(), stem + std::string(corner_extension));
  }
  return std::nullopt;
}

}  // namespace mapsheet::screen
