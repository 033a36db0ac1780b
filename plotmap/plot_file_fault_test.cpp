// Whole plotmap runs with one call on the plot file failing: each write, fsync and close in turn
// with ENOSPC, EIO or a short write. The run ends with the failure's code and message, the plot
// file holds the start of the whole plot and nothing else, and the next run draws the whole plot.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plotmap/run_plotter.h"
#include "testing/fault_calls.h"
#include "testing/fault_run.h"
#include "testing/temp_dir.h"
#include "textio/failure.h"

namespace mapsheet::plotmap {
namespace {

using testing::Call;
using testing::Fault;

const std::string fixture = std::string(PLOTMAP_TESTDATA) + "/posting/records/";

// One batch run in a child process in a fresh copy of the posting fixture in `dir`.
testing::FaultedRun run_plotmap(const testing::TempDir& dir, const Fault& fault) {
  for (const char* name : {"ANSWERS.TXT", "POINTS.PTS", "AREAS.SAF"})
    testing::write_file(dir.file(name), testing::read_file(fixture + name));
  testing::ScopedChdir in_dir(dir.path());
  return testing::run_with_fault(fault, [] { return run_plotmap_program(); }, "Y\nANSWERS.TXT\nkkkk");
}

TEST(plot_file_faults, every_failing_call_ends_the_run_with_its_failure_and_the_next_run_plots_it_all) {
  testing::TempDir whole_dir;
  const testing::FaultedRun whole = run_plotmap(whole_dir, Fault{.call = Call::write, .nth = 0, .path_part = "PLOT.PLT"});
  const std::string whole_plot = testing::read_file(whole_dir.file("PLOT.PLT"));
  ASSERT_FALSE(whole_plot.empty()) << whole.screen;
  int cases = 0;
  for (const Call call : {Call::write, Call::fsync, Call::close}) {
    testing::TempDir counting_dir;
    const int calls = run_plotmap(counting_dir, Fault{.call = call, .nth = 0, .path_part = "PLOT.PLT"}).calls;
    struct Mode {
      const char* what;
      int error;
      std::size_t short_write_bytes;
      int code;
    };
    std::vector<Mode> modes = {{"ENOSPC", ENOSPC, 0, textio::failure_codes::disk_full},
                               {"EIO", EIO, 0, textio::failure_codes::disk_media_error}};
    if (call == Call::write) modes.push_back({"a short write", 0, 100, 0});
    for (int nth = 1; nth <= calls; ++nth) {
      for (const Mode& mode : modes) {
        SCOPED_TRACE(std::to_string(static_cast<int>(call)) + " #" + std::to_string(nth) + " " + mode.what);
        ++cases;
        testing::TempDir dir;
        const testing::FaultedRun failed = run_plotmap(dir, Fault{.call = call, .nth = nth, .error = mode.error,
                                                        .short_write_bytes = mode.short_write_bytes,
                                                        .path_part = "PLOT.PLT"});
        const std::string plot = testing::read_file(dir.file("PLOT.PLT"));
        if (mode.code == 0) {
          EXPECT_EQ(failed.status, whole.status) << failed.screen;
          EXPECT_EQ(plot, whole_plot);
          continue;
        }
        EXPECT_EQ(failed.status, 1) << failed.screen;
        EXPECT_NE(failed.screen.find(std::string(textio::failure_message(mode.code))), std::string::npos)
            << failed.screen;
        EXPECT_EQ(whole_plot.substr(0, plot.size()), plot);
        // The next run replaces the plot file with the whole plot.
        const testing::FaultedRun again = run_plotmap(dir, Fault{.call = call, .nth = 0, .path_part = "PLOT.PLT"});
        EXPECT_EQ(again.status, whole.status) << again.screen;
        EXPECT_EQ(testing::read_file(dir.file("PLOT.PLT")), whole_plot);
      }
    }
  }
  std::printf("plot-file fault cases: %d\n", cases);
}

}  // namespace
}  // namespace mapsheet::plotmap
