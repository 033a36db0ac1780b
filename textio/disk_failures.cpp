#include "textio/disk_failures.h"

#include <cerrno>

#include "textio/failure.h"

namespace mapsheet::textio {

int disk_write_failure(int error) {
  switch (error) {
    case ENOSPC: case EDQUOT: case EFBIG: return failure_codes::disk_full;
    case EROFS: case EACCES: case EPERM: return failure_codes::disk_write_protect;
    case ENXIO: case ENODEV: case ENOMEDIUM: return failure_codes::disk_not_ready;
    default: return failure_codes::disk_media_error;
  }
}

int disk_create_failure(int error) {
  switch (error) {
    case EMFILE: case ENFILE: case ENOSPC: case EDQUOT: case EISDIR: return failure_codes::too_many_files;
    case EROFS: case EACCES: case EPERM: case ETXTBSY: return failure_codes::disk_write_protect;
    case ENOENT: case ENOTDIR: case ENXIO: case ENODEV: case ENOMEDIUM: return failure_codes::disk_not_ready;
    default: return failure_codes::disk_media_error;
  }
}

int disk_read_open_failure(int error) {
  switch (error) {
    case ENOENT: case ENOTDIR: return failure_codes::file_not_found;
    case EMFILE: case ENFILE: return failure_codes::too_many_files;
    case ENXIO: case ENODEV: case ENOMEDIUM: return failure_codes::disk_not_ready;
    // No permission: the code that says so, as for writing, rather than a media error.
    case EACCES: case EPERM: return failure_codes::disk_write_protect;
    default: return failure_codes::disk_media_error;
  }
}

}  // namespace mapsheet::textio
