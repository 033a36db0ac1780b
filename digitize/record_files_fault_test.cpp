// Whole digitize runs with one system call failing: every write, fsync and close of the record
// files and the printer log failing in turn with ENOSPC, EIO or a short write, as an I/O-error
// test walks the calls of a run. Each run must end with the failure's code and message, keep every
// finished feature whole, and leave files that the next append run repairs and continues cleanly.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "digitize/record_files.h"
#include "digitize/run_digitizer.h"
#include "serial/serial_channel.h"
#include "serial/serial_options.h"
#include "serial/serial_port_sim.h"
#include "testing/fake_clock.h"
#include "testing/fault_calls.h"
#include "testing/fault_run.h"
#include "testing/temp_dir.h"
#include "testing/text_bytes.h"
#include "textio/channels.h"
#include "textio/device.h"
#include "textio/failure.h"
#include "textio/program.h"
#include "textio/text_file.h"

namespace mapsheet::digitize {
namespace {

using testing::Call;
using testing::Fault;

const std::filesystem::path testdata_dir = std::filesystem::path(__FILE__).parent_path() / "testdata";

std::string testdata(const std::string& name) { return testing::read_file((testdata_dir / name).string()); }

// The reports of a tablet script (its lines that are no directive), each ended by CR.
std::string tablet_reports(const std::string& script) {
  std::string reports;
  std::size_t start = 0;
  while (start < script.size()) {
    std::size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    const std::string line = script.substr(start, end - start);
    if (!line.empty() && line[0] != '~') reports += line + "\r";
    start = end + 1;
  }
  return reports;
}

// The text of a file as its readers see it: up to the end mark, NULs dropped.
std::string text_of(const std::string& path) {
  if (!testing::file_exists(path)) return {};
  std::string text;
  for (char c : testing::read_file(path)) {
    if (c == textio::end_mark) break;
    if (c != '\0') text += c;
  }
  return text;
}

// The text after repairing a torn tail, as appending does it.
std::string repaired(std::string text, bool outline_file) {
  if (!text.empty() && text.back() == '\r') text += '\n';
  else if (!text.empty() && text.back() != '\n') text += "\r\n";
  if (!outline_file) return text;
  std::size_t last_line = text.size() >= 2 ? text.rfind("\r\n", text.size() - 3) : std::string::npos;
  last_line = last_line == std::string::npos ? 0 : last_line + 2;
  if (!text.empty() && text.compare(last_line, 3, "EOD") != 0) text += "EOD\r\n";
  return text;
}

// One digitize run in a child process in the current directory: the answers on standard input,
// the tablet a simulated port that has the reports of `script` waiting, the printer log in
// printer.log, and `fault` injected into the run's system calls.
testing::FaultedRun run_digitize(const std::string& answers, const std::string& script, const Fault& fault) {
  const std::string reports = tablet_reports(script);
  return testing::run_with_fault(
      fault,
      [&]() -> int {
        ::setenv("MAPSHEET_LPT1", "printer.log", 1);
        ::setenv("MAPSHEET_SOUND", "none", 1);
        static testing::FakeClock clock;
        textio::set_device_opener([&](std::string_view, std::string_view options, int) -> std::unique_ptr<textio::DeviceLink> {
          auto line = std::make_shared<serial::SimulatedLine>(clock);
          line->set_lines({true, true, true});
          auto channel = std::make_unique<serial::SerialChannel>(serial::make_simulated_port(line),
                                                                 serial::parse_serial_options(options), clock);
          line->receive(reports);
          return channel;
        });
        return textio::run_program(run_digitizer);
      },
      answers);
}

struct FaultedFile {
  const char* path_part;
  int disk_full_code;  // the failure of ENOSPC
  int io_error_code;   // the failure of EIO
};

TEST(record_file_faults, every_failing_call_of_a_run_keeps_the_finished_features_and_the_next_run_continues) {
  const std::string new_answers = testdata("new_sheet/answers.txt");
  const std::string append_answers = testdata("append_typed_corners/answers.txt");
  const std::string script = testdata("new_sheet/tablet.txt");
  const std::string whole_points = testing::crlf(testdata("new_sheet/expected/SHEET.PNT"));
  const std::string whole_outlines = testing::crlf(testdata("new_sheet/expected/SHEET.SAF"));
  const FaultedFile files[] = {
      {"SHEET.PNT", textio::failure_codes::disk_full, textio::failure_codes::disk_media_error},
      {"SHEET.SAF", textio::failure_codes::disk_full, textio::failure_codes::disk_media_error},
      {"printer.log", textio::failure_codes::out_of_paper, textio::failure_codes::device_fault},
  };
  int cases = 0;
  for (const FaultedFile& file : files) {
    for (const Call call : {Call::write, Call::fsync, Call::close}) {
      if (call == Call::fsync && std::string(file.path_part) == "printer.log") continue;  // a printer has none
      testing::TempDir counting_dir;
      testing::ScopedChdir in_counting(counting_dir.path());
      const int calls = run_digitize(new_answers, script, Fault{.call = call, .nth = 0, .path_part = file.path_part}).calls;
      EXPECT_GT(calls, 0) << file.path_part;
      struct Mode {
        const char* what;
        int error;
        std::size_t short_write_bytes;
      };
      std::vector<Mode> modes = {{"ENOSPC", ENOSPC, 0}, {"EIO", EIO, 0}};
      if (call == Call::write) modes.push_back({"a short write", 0, 3});
      for (int nth = 1; nth <= calls; ++nth) {
        for (const Mode& mode : modes) {
          SCOPED_TRACE(std::string(file.path_part) + " call " + std::to_string(static_cast<int>(call)) + " #" +
                       std::to_string(nth) + " " + mode.what);
          ++cases;
          testing::TempDir dir;
          testing::ScopedChdir in_dir(dir.path());
          const testing::FaultedRun failed =
              run_digitize(new_answers, script,
                           Fault{.call = call, .nth = nth, .error = mode.error,
                                 .short_write_bytes = mode.short_write_bytes, .path_part = file.path_part});
          const std::string points = text_of(dir.file("SHEET.PNT"));
          const std::string outlines = text_of(dir.file("SHEET.SAF"));
          if (mode.short_write_bytes > 0) {
            // The writer goes on with the rest: nothing is lost, nothing fails.
            EXPECT_EQ(failed.status, 0) << failed.screen;
            EXPECT_EQ(points, whole_points);
            EXPECT_EQ(outlines, whole_outlines);
            continue;
          }
          const bool printer_close = call == Call::close && std::string(file.path_part) == "printer.log";
          if (!printer_close) {
            const int code = mode.error == ENOSPC ? file.disk_full_code : file.io_error_code;
            EXPECT_EQ(failed.status, 1) << failed.screen;
            EXPECT_NE(failed.screen.find(std::string(textio::failure_message(code))), std::string::npos) << failed.screen;
          }
          // Finished features are whole and in order: each file holds the start of the whole run's.
          EXPECT_EQ(whole_points.substr(0, points.size()), points);
          EXPECT_EQ(whole_outlines.substr(0, outlines.size()), outlines);
          // A point record never names an outline that is not whole: every feature with a whole
          // point record has its outline up to its "EOD".
          for (std::size_t at = 0; at + 34 <= points.size(); at += 34) {
            const std::string identifier = points.substr(at, 5);
            const auto outline_at = whole_outlines.find(identifier + "\r\n");
            if (outline_at == std::string::npos) continue;
            const auto end = whole_outlines.find("EOD\r\n", outline_at);
            EXPECT_GE(outlines.size(), end + 5) << identifier;
          }

          const testing::FaultedRun appended = run_digitize(append_answers, script, Fault{.call = call, .nth = 0, .path_part = {}});
          EXPECT_EQ(appended.status, 0) << appended.screen;
          EXPECT_EQ(text_of(dir.file("SHEET.PNT")), repaired(points, false) + whole_points);
          EXPECT_EQ(text_of(dir.file("SHEET.SAF")), repaired(outlines, true) + whole_outlines);
        }
      }
    }
  }
  std::printf("record-file fault cases: %d\n", cases);
}

}  // namespace
}  // namespace mapsheet::digitize
