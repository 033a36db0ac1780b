#include "gis/vsi_file.h"

#include <cpl_conv.h>
#include <cpl_string.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "textio/failure.h"
#include "textio/host_names.h"

namespace mapsheet::gis {
namespace {

bool same_ignoring_case(const std::string& a, const std::string& b) { return EQUAL(a.c_str(), b.c_str()); }

}  // namespace

std::optional<FileStamp> stamp_of(const std::string& path) {
  VSIStatBufL stat;
  if (VSIStatL(path.c_str(), &stat) != 0) return std::nullopt;
  // To the nanosecond where the file system keeps it: digitize appends a record within a second,
  // and often within the file's last 128-byte block, so that the size stays as it was. The
  // identity tells a file replaced by a rename.
  const std::int64_t modified = static_cast<std::int64_t>(stat.st_mtim.tv_sec) * 1000000000 + stat.st_mtim.tv_nsec;
  return FileStamp{static_cast<std::uint64_t>(stat.st_size), modified, static_cast<std::uint64_t>(stat.st_ino)};
}

bool file_exists(const std::string& path) { return stamp_of(path).has_value(); }

std::string open_problem(const std::string& path) {
  VSIStatBufL stat;
  if (VSIStatL(path.c_str(), &stat) != 0) return "no such file";
  if (VSI_ISDIR(stat.st_mode)) return "a folder, not a file";
  errno = 0;
  VSILFILE* file = VSIFOpenL(path.c_str(), "rb");
  if (file != nullptr) {
    VSIFCloseL(file);
    return {};
  }
  return std::string("cannot be read: ") + (errno != 0 ? std::strerror(errno) : "the file system refused it");
}

VsiFile::VsiFile(const std::string& path) : file_(VSIFOpenL(path.c_str(), "rb")) {
  if (file_ == nullptr)
    textio::raise_failure(file_exists(path) ? textio::failure_codes::disk_media_error : textio::failure_codes::file_not_found);
}

VsiFile::~VsiFile() { VSIFCloseL(file_); }

std::size_t VsiFile::read_at(std::uint64_t offset, char* buffer, std::size_t size) {
  if (VSIFTellL(file_) != offset && VSIFSeekL(file_, offset, SEEK_SET) != 0) {
    // Some virtual files (an archive's members) refuse a seek to their end, which is no failure.
    if (VSIFSeekL(file_, 0, SEEK_END) == 0 && VSIFTellL(file_) <= offset) return 0;
    textio::raise_failure(textio::failure_codes::disk_media_error);
  }
  // A short read is the end of the file: the virtual file layer tells no read error apart from it
  // (an archive member never sets its end flag).
  return VSIFReadL(buffer, 1, size, file_);
}

std::string sibling(const std::string& path, const char* extension) {
  const std::string own = CPLGetExtension(path.c_str());
  const bool lower = !own.empty() && std::islower(static_cast<unsigned char>(own[0]));
  const std::string named = CPLResetExtension(path.c_str(), lower ? CPLString(extension).tolower().c_str() : extension);
  if (file_exists(named)) return named;
  const std::string folder = CPLGetPath(path.c_str());
  const std::string name = CPLGetFilename(named.c_str());
  char** entries = VSIReadDir(folder.empty() ? "." : folder.c_str());
  std::optional<std::string> match;
  for (char** entry = entries; entry != nullptr && *entry != nullptr; ++entry)
    if (same_ignoring_case(*entry, name) && (!match || *entry < *match)) match = *entry;
  CSLDestroy(entries);
  if (!match) return named;
  return folder.empty() ? *match : std::string(CPLFormFilename(folder.c_str(), match->c_str(), nullptr));
}

std::string plotmap_name_problem(const std::string& path) {
  const std::string name = CPLGetFilename(path.c_str());
  try {
    const textio::ChannelName parsed = textio::parse_disk_file_name(name);
    if (parsed.short_name == name && parsed.drive == 0) return {};
  } catch (const textio::UntrappedFailure&) {
  }
  return "plotmap opens a file by a DOS name (at most 8 characters, a point and at most 3 more, letters, digits and "
         "! # $ % & ' ( ) - @ ^ _ ` { } ~), and would refuse '" + name + "' with 52 \"Bad file number\"";
}

}  // namespace mapsheet::gis
