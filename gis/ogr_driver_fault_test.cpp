// A conversion over an existing file set (ogr2ogr -overwrite, through GDAL's own library) with one
// call of its writing failing: each open, write, fsync, close and rename of the new files in turn,
// with ENOSPC and EIO. The conversion must fail saying why, leave the old set byte for byte with
// nothing beside it, and the next conversion must write the new set whole.
//
// The driver is registered from this program's own libraries rather than loaded as the plugin, so
// that the faults injected into the system-call table reach its calls; each conversion runs in a
// child process, so that the plugin the other tests load never meets it.

#include <cpl_error.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gis/ogr_driver.h"
#include "testing/fault_calls.h"
#include "testing/fault_run.h"
#include "testing/temp_dir.h"
#include "textio/failure.h"

namespace mapsheet::gis {
namespace {

using testing::Call;
using testing::Fault;

const std::string demo_sheet = std::string(GIS_TESTDATA) + "/DEMOSHT.PNT";

void print_error(CPLErr, CPLErrorNum, const char* message) { std::printf("%s\n", message); }

// ogr2ogr with `arguments` from `source` to `destination` in this process, with the driver of this
// program's libraries. Returns 0 when the conversion succeeded, 1 when GDAL reported a failure (its
// messages on standard output).
int convert(const std::string& destination, const std::string& source, std::vector<std::string> arguments) {
  GDALAllRegister();
  if (GDALDriverH loaded = GDALGetDriverByName(driver_name)) GDALDeregisterDriver(loaded);
  register_mapsheet_driver();
  CPLPushErrorHandler(print_error);
  CPLErrorReset();
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  GDALVectorTranslateOptions* options = GDALVectorTranslateOptionsNew(argv.data(), nullptr);
  GDALDatasetH input = GDALOpenEx(source.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  int usage_error = 0;
  GDALDatasetH output =
      input ? GDALVectorTranslate(destination.c_str(), nullptr, 1, &input, options, &usage_error) : nullptr;
  bool failed = output == nullptr || usage_error != 0;
  // The files are written when the output closes.
  if (output) GDALClose(output);
  failed = failed || CPLGetLastErrorType() == CE_Failure;
  if (input) GDALClose(input);
  GDALVectorTranslateOptionsFree(options);
  CPLPopErrorHandler();
  std::fflush(stdout);
  return failed ? 1 : 0;
}

struct Conversion {
  testing::FaultedRun run;
  std::string points, outlines;  // OLD.PTS and OLD.SAF after it
  std::vector<std::string> names;  // every file in the folder after it
};

// In `dir`, a file set OLD.PTS with OLD.SAF (`points`, `outlines`; none when empty) replaced by
// the demo sheet's features, with `fault` injected.
Conversion convert_over(const testing::TempDir& dir, const std::string& points, const std::string& outlines,
                        const Fault& fault) {
  if (!points.empty()) testing::write_file(dir.file("OLD.PTS"), points);
  if (!outlines.empty()) testing::write_file(dir.file("OLD.SAF"), outlines);
  Conversion conversion;
  conversion.run = testing::run_with_fault(
      fault, [&] { return convert(dir.file("OLD.PTS"), demo_sheet, {"-overwrite", "-f", driver_name}); }, "");
  conversion.points = testing::read_file(dir.file("OLD.PTS"));
  conversion.outlines = testing::read_file(dir.file("OLD.SAF"));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    conversion.names.push_back(entry.path().filename().string());
  std::sort(conversion.names.begin(), conversion.names.end());
  return conversion;
}

TEST(conversion_faults, a_failing_call_over_an_existing_set_leaves_it_whole_and_the_next_conversion_replaces_it) {
  // The old set: the demo sheet's stream alone; the new one has all of its features.
  testing::TempDir old_dir;
  const testing::FaultedRun made = testing::run_with_fault(
      Fault{.call = Call::write, .nth = 0, .path_part = {}},
      [&] {
        return convert(old_dir.file("OLD.PTS"), demo_sheet, {"-f", driver_name, "-where", "identifier = '30002'"});
      },
      "");
  ASSERT_EQ(made.status, 0) << made.screen;
  const std::string old_points = testing::read_file(old_dir.file("OLD.PTS"));
  const std::string old_outlines = testing::read_file(old_dir.file("OLD.SAF"));
  ASSERT_FALSE(old_points.empty());
  ASSERT_FALSE(old_outlines.empty());

  testing::TempDir whole_dir;
  const Conversion whole =
      convert_over(whole_dir, old_points, old_outlines, Fault{.call = Call::write, .nth = 0, .path_part = {}});
  ASSERT_EQ(whole.run.status, 0) << whole.run.screen;
  ASSERT_NE(whole.points, old_points);
  ASSERT_NE(whole.outlines, old_outlines);
  const std::vector<std::string> set_names = {"OLD.PTS", "OLD.SAF"};
  EXPECT_EQ(whole.names, set_names);

  struct Mode {
    int error;
    int code;
  };
  int cases = 0;
  for (const Call call : {Call::open, Call::write, Call::fsync, Call::close, Call::rename}) {
    testing::TempDir counting_dir;
    const Fault counting{.call = call, .nth = 0, .path_part = "OLD."};
    const int calls = convert_over(counting_dir, old_points, old_outlines, counting).run.calls;
    EXPECT_GT(calls, 0) << static_cast<int>(call);
    for (int nth = 1; nth <= calls; ++nth) {
      for (const Mode mode : {Mode{ENOSPC, textio::failure_codes::disk_full},
                              Mode{EIO, textio::failure_codes::disk_media_error}}) {
        SCOPED_TRACE("call " + std::to_string(static_cast<int>(call)) + " #" + std::to_string(nth) + " errno " +
                     std::to_string(mode.error));
        ++cases;
        testing::TempDir dir;
        const Conversion failed = convert_over(
            dir, old_points, old_outlines, Fault{.call = call, .nth = nth, .error = mode.error, .path_part = "OLD."});
        EXPECT_EQ(failed.run.status, 1) << failed.run.screen;
        EXPECT_NE(failed.run.screen.find("nothing is written"), std::string::npos) << failed.run.screen;
        if (call == Call::write) {  // a write fails as the disk says; a failing rename is a media error
          EXPECT_NE(failed.run.screen.find(std::string(textio::failure_message(mode.code))), std::string::npos)
              << failed.run.screen;
        }
        EXPECT_EQ(failed.points, old_points);
        EXPECT_EQ(failed.outlines, old_outlines);
        EXPECT_EQ(failed.names, set_names);

        const Conversion again = convert_over(dir, {}, {}, Fault{.call = call, .nth = 0, .path_part = {}});
        EXPECT_EQ(again.run.status, 0) << again.run.screen;
        EXPECT_EQ(again.points, whole.points);
        EXPECT_EQ(again.outlines, whole.outlines);
        EXPECT_EQ(again.names, set_names);
      }
    }
  }
  std::printf("conversion fault cases: %d\n", cases);
}

// The same over no set at all: a failing call leaves no file of the set, so that the next
// conversion is not refused for an outline file of another set.
TEST(conversion_faults, a_failing_call_of_a_new_set_leaves_no_file_of_it) {
  for (const Call call : {Call::write, Call::rename}) {
    testing::TempDir counting_dir;
    const int calls = convert_over(counting_dir, {}, {}, Fault{.call = call, .nth = 0, .path_part = "OLD."}).run.calls;
    for (int nth = 1; nth <= calls; ++nth) {
      SCOPED_TRACE("call " + std::to_string(static_cast<int>(call)) + " #" + std::to_string(nth));
      testing::TempDir dir;
      const Conversion failed =
          convert_over(dir, {}, {}, Fault{.call = call, .nth = nth, .error = EIO, .path_part = "OLD."});
      EXPECT_EQ(failed.run.status, 1) << failed.run.screen;
      EXPECT_EQ(failed.names, std::vector<std::string>{}) << failed.run.screen;
      EXPECT_EQ(convert_over(dir, {}, {}, Fault{.call = call, .nth = 0, .path_part = {}}).run.status, 0);
    }
  }
}

}  // namespace
}  // namespace mapsheet::gis
