#pragma once
// The numbered failures of disk files for a host errno, by what was being done.

namespace mapsheet::textio {

// Writing, flushing, syncing or closing: 61 (disk full), 70 (write protected), 71 (not ready), 72.
int disk_write_failure(int error);
// Creating or opening for appending: 67 (no new file), 70, 71 or 72.
int disk_create_failure(int error);
// Opening to read: 53 (file not found), 67 (no descriptor left), 71 or 72.
int disk_read_open_failure(int error);

}  // namespace mapsheet::textio
