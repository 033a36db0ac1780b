#pragma once
// For the fuzz targets: the files of an execution held in memory behind the system-call table, so
// that writing the input's files, running the programs' readers and writers on them and starting
// over costs no call to the kernel. Relative paths ("ANSWERS.TXT", "./PLOT.PLT") are memory files;
// standard input is a memory file read from its start, standard output takes everything and
// keeps nothing; absolute paths (devices, the serial port's) and descriptors the table did not
// open go to the host. A file holds at most memory_file_limit bytes: a write past it fails with
// ENOSPC, as on a full disk, so that an input asking for a legitimate but huge plot stays a fast
// execution (the programs' own handling of a full disk is what it then runs).

#include <cstddef>
#include <string>
#include <string_view>

namespace mapsheet::fuzz {

// The most bytes one memory file holds (a plot of a few hundred thousand lines).
inline constexpr std::size_t memory_file_limit = 1 << 20;

// Puts the memory files in place of the host's files for the rest of the process (the first call)
// and empties them: every file goes, and standard input is empty. Not for use from a signal
// handler. Returns nothing; it cannot fail.
void use_memory_files();
// Frees every memory file and descriptor as use_memory_files does, at the end of an execution: what
// an execution allocates is then freed within it, and libFuzzer does not take what it left for the
// next one as a leak to run it again for. Returns nothing; it cannot fail.
void release_memory_files();
// Makes the memory file `name` (relative) hold `bytes`, as a file written whole would.
void put_memory_file(const std::string& name, std::string_view bytes);
// Makes standard input `bytes`, read from the start.
void set_memory_standard_input(std::string_view bytes);

}  // namespace mapsheet::fuzz
