#pragma once
// For the fuzz targets: a scratch directory to work in, and a whole plotmap run in this process, so
// that libFuzzer sees its coverage.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace mapsheet::fuzz {

// Enters the scratch directory (made at the first call, kept for the life of the fuzzer, empty
// while the targets keep their files in memory) and returns it.
const std::filesystem::path& scratch_directory();

// A file of the run's directory: its name and bytes (copied into the memory file).
using RunFile = std::pair<std::string_view, std::string_view>;

// Runs plotmap in batch mode on memory files (memory_files.h) holding only `files`: standard input
// answers "Y" and "ANSWERS.TXT", then has a key for each trap message; the screen output is
// dropped, the online plotter's port does not exist. Returns the exit status.
int run_plotmap_batch(std::initializer_list<RunFile> files);

}  // namespace mapsheet::fuzz
