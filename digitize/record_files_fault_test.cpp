// Whole digitize runs that go wrong part way: one system call failing (every write, fsync and
// close of the record files and the printer log in turn, with ENOSPC, EIO or a short write, as an
// I/O-error test walks the calls of a run), or the run killed (SIGKILL, SIGTERM) at a write or at a
// random moment. Each run must end as its failure or signal says, keep every finished feature whole
// and once, and leave files whose torn tail the next append run removes before it continues cleanly.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "digitize/reachable_outlines_test.h"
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
#include "records/outline_file.h"
#include "textio/channels.h"
#include "textio/device.h"
#include "textio/failure.h"
#include "textio/program.h"
#include "textio/system_calls.h"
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

// The text after removing a torn tail, as appending does it: back to the end of the last whole
// line, in an outline file to the end of the last whole "EOD" line.
std::string repaired(const std::string& text, bool outline_file) {
  if (!outline_file) {
    const std::size_t end = text.rfind("\r\n");
    return end == std::string::npos ? std::string() : text.substr(0, end + 2);
  }
  for (std::size_t at = text.rfind("EOD\r\n"); at != std::string::npos;
       at = at == 0 ? std::string::npos : text.rfind("EOD\r\n", at - 1))
    if (at == 0 || text[at - 1] == '\n') return text.substr(0, at + 5);
  return {};
}

// The outline plotmap finds for each identifier of the sheet after the append run, which redoes
// every feature, is the whole one: no fragment of an interrupted run stands before it.
void expect_whole_outlines_drawn(const std::string& whole_outlines) {
  testing::write_file("WHOLE.SAF", whole_outlines);
  EXPECT_EQ(reachable_outlines("SHEET.SAF"), reachable_outlines("WHOLE.SAF"));
}

// One digitize run in a child process in the current directory: the answers on standard input,
// the tablet a simulated port that has the reports of `script` waiting, the printer log in
// printer.log, and `fault` injected into the run's system calls.
// With `kill_at_write`, the run raises `kill_signal` against itself at that write (of any
// descriptor); with `meanwhile`, the test acts on the running child.
testing::FaultedRun run_digitize(const std::string& answers, const std::string& script, const Fault& fault,
                                 int kill_at_write = 0, int kill_signal = SIGKILL,
                                 const std::function<void(testing::ConsoleSession&)>& meanwhile = {}) {
  const std::string reports = tablet_reports(script);
  return testing::run_with_fault(
      fault,
      [&]() -> int {
        int writes = 0;
        textio::SystemCalls calls = textio::system_calls();
        const auto write = calls.write;
        calls.write = [&writes, kill_at_write, kill_signal, write](int fd, const void* bytes, size_t size) {
          if (++writes == kill_at_write) ::raise(kill_signal);
          return write(fd, bytes, size);
        };
        textio::ScopedSystemCalls killing(calls);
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
      answers, meanwhile);
}

// The outlines of an outline file's text: its "EOD" lines.
int outline_count_of(const std::string& text) {
  int count = 0;
  for (std::size_t at = text.find("EOD\r\n"); at != std::string::npos; at = text.find("EOD\r\n", at + 1))
    if (at == 0 || text[at - 1] == '\n') ++count;
  return count;
}

// The outlines the area-record reader takes from the file, from its start: an identifier field,
// then fields up to one that begins with "EOD".
int outline_count(const std::string& path) {
  constexpr int reading_channel = 9;
  textio::open_channel(reading_channel, std::filesystem::path(path).filename().string(), textio::OpenMode::read);
  int count = 0;
  bool identifier_expected = true;
  try {
    for (;;) {
      const auto field = std::get<std::string>(textio::read_one_field(reading_channel, textio::ValueKind::text));
      if (identifier_expected) {
        identifier_expected = false;
      } else if (records::is_end_of_data(field)) {
        identifier_expected = true;
        ++count;
      }
    }
  } catch (const textio::UntrappedFailure& failure) {
    EXPECT_EQ(failure.code, textio::failure_codes::input_past_end);
  }
  textio::close_channel(reading_channel);
  return count;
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
          expect_whole_outlines_drawn(whole_outlines);
        }
      }
    }
  }
  std::printf("record-file fault cases: %d\n", cases);
}

// The cut that removes a torn tail failing (ENOSPC, EIO, a read-only disk): the append run ends
// with the failure, nothing finished is lost, and the next append run removes the tail and goes on.
TEST(record_file_faults, a_failing_cut_of_a_torn_tail_ends_the_run_and_the_next_one_repairs_it) {
  const std::string append_answers = testdata("append_typed_corners/answers.txt");
  const std::string script = testdata("new_sheet/tablet.txt");
  const std::string whole_points = testing::crlf(testdata("new_sheet/expected/SHEET.PNT"));
  const std::string whole_outlines = testing::crlf(testdata("new_sheet/expected/SHEET.SAF"));
  // Both files torn: a point record cut after the first whole one, an outline cut mid-vertex line
  // after the first whole one.
  const std::size_t first_point_end = whole_points.find("\r\n") + 2;
  const std::string torn_points = whole_points.substr(0, first_point_end + 10);
  const std::size_t first_outline_end = whole_outlines.find("EOD\r\n") + 5;
  const std::string torn_outlines = whole_outlines.substr(0, first_outline_end + 19);
  struct Case {
    int error;
    int code;
  };
  for (const char* file : {"SHEET.PNT", "SHEET.SAF"}) {
    for (const Case c : {Case{ENOSPC, textio::failure_codes::disk_full},
                         Case{EIO, textio::failure_codes::disk_media_error},
                         Case{EROFS, textio::failure_codes::disk_write_protect}}) {
      SCOPED_TRACE(std::string(file) + " errno " + std::to_string(c.error));
      testing::TempDir dir;
      testing::ScopedChdir in_dir(dir.path());
      testing::write_file("SHEET.PNT", torn_points);
      testing::write_file("SHEET.SAF", torn_outlines);
      const testing::FaultedRun failed =
          run_digitize(append_answers, script, Fault{.call = Call::ftruncate, .nth = 1, .error = c.error, .path_part = file});
      EXPECT_EQ(failed.status, 1) << failed.screen;
      EXPECT_NE(failed.screen.find(std::string(textio::failure_message(c.code))), std::string::npos) << failed.screen;
      EXPECT_TRUE(text_of("SHEET.PNT").starts_with(whole_points.substr(0, first_point_end)));
      EXPECT_TRUE(text_of("SHEET.SAF").starts_with(whole_outlines.substr(0, first_outline_end)));

      const testing::FaultedRun appended = run_digitize(append_answers, script, Fault{.call = Call::ftruncate, .nth = 0, .path_part = {}});
      EXPECT_EQ(appended.status, 0) << appended.screen;
      EXPECT_EQ(text_of("SHEET.PNT"), whole_points.substr(0, first_point_end) + whole_points);
      EXPECT_EQ(text_of("SHEET.SAF"), whole_outlines.substr(0, first_outline_end) + whole_outlines);
    }
  }
}

// The crash points of a run: MAPSHEET_CRASH_POINTS (make crash: 200), else 20 (10 writes and 10
// random moments) in make test.
int crash_points() {
  const char* setting = std::getenv("MAPSHEET_CRASH_POINTS");
  return setting != nullptr && std::atoi(setting) > 0 ? std::atoi(setting) : 10;
}

// Kills the scripted capture of the sheet at points spread over its writes and at random moments,
// with SIGKILL and SIGTERM in turn, then appends the same capture. Every feature finished before
// the kill is there once and whole, at most the one in progress is missing, and every appended
// feature reads back after a removed tail, as the outline plotmap draws for its identifier.
TEST(record_file_crashes, a_run_killed_anywhere_loses_at_most_the_feature_in_progress) {
  const std::string new_answers = testdata("new_sheet/answers.txt");
  const std::string append_answers = testdata("append_typed_corners/answers.txt");
  const std::string script = testdata("new_sheet/tablet.txt");
  const std::string whole_points = testing::crlf(testdata("new_sheet/expected/SHEET.PNT"));
  const std::string whole_outlines = testing::crlf(testdata("new_sheet/expected/SHEET.SAF"));
  const Fault counting{.call = Call::write, .nth = 0, .path_part = {}};

  testing::TempDir measuring_dir;
  int writes = 0;
  std::chrono::microseconds run_time{};
  {
    testing::ScopedChdir in_dir(measuring_dir.path());
    const auto start = std::chrono::steady_clock::now();
    writes = run_digitize(new_answers, script, counting).calls;
    run_time = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  }
  ASSERT_GT(writes, 0);
  const int points = crash_points();
  std::mt19937 random(20261224);
  std::uniform_int_distribution<long> moment(0, run_time.count());
  int killed = 0;
  int interrupted = 0;  // runs cut off with a feature unfinished
  for (int point = 0; point < 2 * points; ++point) {
    const bool at_write = point < points;
    const int signal = point % 2 == 0 ? SIGKILL : SIGTERM;
    const int kill_at = at_write ? 1 + static_cast<int>(static_cast<long>(point) * writes / points) : 0;
    const long delay_us = at_write ? 0 : moment(random);
    SCOPED_TRACE(std::string(signal == SIGKILL ? "SIGKILL" : "SIGTERM") +
                 (at_write ? " at write " + std::to_string(kill_at) : " after " + std::to_string(delay_us) + " us"));
    testing::TempDir dir;
    testing::ScopedChdir in_dir(dir.path());
    const testing::FaultedRun run = run_digitize(
        new_answers, script, counting, kill_at, signal, [&](testing::ConsoleSession& session) {
          if (at_write) return;
          std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
          session.send_signal(signal);
        });
    if (run.status != 0) ++killed;
    const std::string points_text = text_of(dir.file("SHEET.PNT"));
    const std::string outlines_text = text_of(dir.file("SHEET.SAF"));
    // Finished features whole, in order, once: each file holds the start of the whole run's.
    EXPECT_EQ(whole_points.substr(0, points_text.size()), points_text);
    EXPECT_EQ(whole_outlines.substr(0, outlines_text.size()), outlines_text);
    if (points_text != whole_points) ++interrupted;

    const testing::FaultedRun appended = run_digitize(append_answers, script, counting);
    EXPECT_EQ(appended.status, 0) << appended.screen;
    EXPECT_EQ(text_of(dir.file("SHEET.PNT")), repaired(points_text, false) + whole_points);
    EXPECT_EQ(text_of(dir.file("SHEET.SAF")), repaired(outlines_text, true) + whole_outlines);
    expect_whole_outlines_drawn(whole_outlines);
    if (testing::file_exists(dir.file("SHEET.SAF"))) {
      // The outline file reads as outlines from its start: each appended one follows an "EOD".
      EXPECT_EQ(outline_count(dir.file("SHEET.SAF")), outline_count_of(repaired(outlines_text, true)) +
                                                          outline_count_of(whole_outlines));
    }
  }
  std::printf("crash points: %d writes of a run, %d kills, %d runs ended before their last feature\n", writes,
              killed, interrupted);
}

}  // namespace
}  // namespace mapsheet::digitize
