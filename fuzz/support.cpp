#include "fuzz/support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "plotmap/run_plotter.h"
#include "fuzz/memory_files.h"
#include "textio/program.h"

namespace mapsheet::fuzz {
namespace {

constexpr int trap_keys = 200;  // more key waits than this end the run as the end of input does

}  // namespace

const std::filesystem::path& scratch_directory() {
  static const std::filesystem::path directory = [] {
    char name[] = "/tmp/mapsheet_fuzz.XXXXXX";
    if (::mkdtemp(name) == nullptr) std::abort();
    std::filesystem::current_path(name);
    ::setenv("MAPSHEET_COM1", "/nonexistent/mapsheet-fuzz-tty", 1);
    ::setenv("MAPSHEET_SOUND", "none", 1);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDOUT_FILENO);  // the fuzzer reports on standard error
    ::close(null_fd);
    return std::filesystem::path(name);
  }();
  return directory;
}

int run_plotmap_batch(std::initializer_list<RunFile> files) {
  scratch_directory();
  use_memory_files();
  for (const auto& [name, bytes] : files) put_memory_file(std::string(name), bytes);
  static const std::string answers = "Y\nANSWERS.TXT\n" + std::string(trap_keys, 'k');
  set_memory_standard_input(answers);
  const int status = textio::run_program([] { plotmap::run_plotter(); });
  release_memory_files();
  return status;
}

}  // namespace mapsheet::fuzz
