// Whole digitize runs that go wrong part way: one system call failing (every write, fsync and
// close of the record files and the printer log in turn, with ENOSPC, EIO or a short write, as an
// I/O-error test walks the calls of a run), or the run killed (SIGKILL, SIGTERM) at a write or at a
// random moment. Each run must end as its failure or signal says, keep every finished feature whole
// and once, and leave files whose torn tail the next append run removes before it continues cleanly.
// The sheets are read back as plotmap's area index and the GIS driver (GDAL with the build's
// plugin) read them.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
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
#include "digitize/sheet_through_driver_test.h"
#include "serial/serial_channel.h"
#include "serial/serial_options.h"
#include "serial/serial_port_sim.h"
#include "testing/fake_clock.h"
#include "testing/fault_calls.h"
#include "testing/fault_run.h"
#include "testing/temp_dir.h"
#include "testing/text_bytes.h"
#include "records/outline_file.h"
#include "records/record_line.h"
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

const std::filesystem::path testdata_dir = DIGITIZE_TESTDATA;

// A point record on the disk: its record line and CR LF.
constexpr std::size_t point_record_bytes = records::record_line_length + 2;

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

// The point file's text after removing a torn tail, as appending does it: back to the end of its
// last whole line.
std::string repaired_points(const std::string& text) {
  const std::size_t end = text.rfind("\r\n");
  return end == std::string::npos ? std::string() : text.substr(0, end + 2);
}

// The outline blocks of an outline file's text, each from its identifier line to its "EOD" line.
std::vector<std::string> outline_blocks(const std::string& text) {
  std::vector<std::string> blocks;
  std::size_t start = 0;
  for (std::size_t at = text.find("EOD\r\n"); at != std::string::npos; at = text.find("EOD\r\n", at + 1)) {
    if (at != 0 && text[at - 1] != '\n') continue;
    blocks.push_back(text.substr(start, at + 5 - start));
    start = at + 5;
  }
  return blocks;
}

// What appending keeps of the outline file a run of the scripted capture left (`whole_outlines`
// being that capture's), given what it keeps of the point file: the outlines of the finished
// features, whose point record is whole. Every identifier of the capture is a different one.
std::string kept_outlines(const std::string& kept_points, const std::string& whole_outlines) {
  std::string kept;
  for (const std::string& block : outline_blocks(whole_outlines)) {
    const std::string identifier = block.substr(0, block.find("\r\n"));
    bool finished = false;
    for (std::size_t at = 0; at + 34 <= kept_points.size(); at += 34)
      finished = finished || kept_points.compare(at, 5, identifier) == 0;
    if (finished) kept += block;
  }
  return kept;
}

// The outline plotmap finds for each identifier of the sheet after the append run is the one the
// model of the file gives: no fragment and no outline of an unfinished feature of an interrupted
// run stands before the feature redone under its identifier.
void expect_outlines_drawn(const std::string& expected_outlines) {
  testing::write_file("MODEL.SAF", expected_outlines);
  EXPECT_EQ(reachable_outlines("SHEET.SAF"), reachable_outlines("MODEL.SAF"));
}

// The tablet script of the same capture with every digitized point moved a little: the append run
// redoes the sheet's features elsewhere, so that an outline left in their way shows.
std::string moved_script(const std::string& script) {
  std::string moved;
  int reports = 0;
  std::size_t start = 0;
  while (start < script.size()) {
    std::size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    std::string line = script.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line[0] != '~' && ++reports > 4 && line.size() == 12 && line.substr(1, 5) != "00000") {
      const int y = std::stoi(line.substr(7, 5)) + 250;
      line = line.substr(0, 7) + std::string(5 - std::to_string(y).size(), '0') + std::to_string(y);
    }
    moved += line + "\n";
  }
  return moved;
}

// Where a test kills or signals the run itself: at the nth write, fsync or ftruncate on any
// descriptor (on a file whose path holds path_part, when given) or the nth rename (of such a path),
// just before it or just after it.
struct KillPoint {
  Call call = Call::write;
  int nth = 0;  // 0: never
  int signal = SIGKILL;
  bool after_call = false;
  std::string path_part;
  std::function<void()> instead;  // when given, done in place of the signal
};

KillPoint kill_point(Call call, int nth, int signal, bool after_call = false, std::string path_part = {}) {
  return KillPoint{.call = call, .nth = nth, .signal = signal, .after_call = after_call,
                   .path_part = std::move(path_part), .instead = {}};
}

// Waits (at most a minute) until the file `name` exists in the current directory.
bool wait_for_file(const char* name) {
  for (int i = 0; i < 6000 && !testing::file_exists(name); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return testing::file_exists(name);
}

// A fault that never strikes: it only counts the run's calls of a kind (on a path, when given).
Fault counted(Call call = Call::write, std::string path_part = {}) {
  return Fault{.call = call, .nth = 0, .path_part = std::move(path_part)};
}

// The path a descriptor is open on.
std::string path_of(int fd) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

// One digitize run in a child process in the current directory: the answers on standard input,
// the tablet a simulated port that has the reports of `script` waiting, the printer log in
// printer.log, and `fault` injected into the run's system calls.
// With `kill`, the run raises its signal against itself at that call; with `meanwhile`, the test
// acts on the running child.
testing::FaultedRun run_digitize(const std::string& answers, const std::string& script, const Fault& fault,
                                 const KillPoint& kill = {},
                                 const std::function<void(testing::ConsoleSession&)>& meanwhile = {}) {
  const std::string reports = tablet_reports(script);
  return testing::run_with_fault(
      fault,
      [&]() -> int {
        int seen = 0;
        const auto strikes_path = [&](const std::string& path) {
          return (kill.path_part.empty() || path.find(kill.path_part) != std::string::npos) && ++seen == kill.nth;
        };
        const auto strikes = [&](int fd) { return strikes_path(path_of(fd)); };
        const auto act = [&kill] {
          if (kill.instead) kill.instead();
          else ::raise(kill.signal);
        };
        textio::SystemCalls calls = textio::system_calls();
        if (kill.call == Call::write) {
          calls.write = [strikes, act, &kill, write = calls.write](int fd, const void* bytes, size_t size) {
            if (!strikes(fd)) return write(fd, bytes, size);
            if (!kill.after_call) act();
            const ssize_t written = write(fd, bytes, size);
            act();
            return written;
          };
        } else if (kill.call == Call::ftruncate) {
          calls.ftruncate = [strikes, act, &kill, ftruncate = calls.ftruncate](int fd, off_t length) {
            if (!strikes(fd)) return ftruncate(fd, length);
            if (!kill.after_call) act();
            const int result = ftruncate(fd, length);
            act();
            return result;
          };
        } else if (kill.call == Call::rename) {
          calls.rename = [strikes_path, act, &kill, rename = calls.rename](const char* from, const char* to) {
            if (!strikes_path(from)) return rename(from, to);
            if (!kill.after_call) act();
            const int result = rename(from, to);
            act();
            return result;
          };
        } else {
          calls.fsync = [strikes, act, &kill, fsync = calls.fsync](int fd) {
            if (!strikes(fd)) return fsync(fd);
            if (!kill.after_call) act();
            const int result = fsync(fd);
            act();
            return result;
          };
        }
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

// The scripted capture of the sheet and the same capture moved (moved_script), each with what a
// whole new-sheet run of it writes.
struct Captures {
  std::string new_answers = testdata("new_sheet/answers.txt");
  std::string append_answers = testdata("append_typed_corners/answers.txt");
  std::string script = testdata("new_sheet/tablet.txt");
  std::string whole_points = testing::crlf(testdata("new_sheet/expected/SHEET.PNT"));
  std::string whole_outlines = testing::crlf(testdata("new_sheet/expected/SHEET.SAF"));
  std::string moved = moved_script(script);
  std::string moved_points;
  std::string moved_outlines;
  // Each capture's sheet as the GIS driver reads it (none where the build has no driver).
  std::optional<DriverSheet> whole_read, moved_read;
};

const Captures& captures() {
  static const Captures sheet = [] {
    Captures c;
    {
      testing::TempDir dir;
      testing::ScopedChdir in_dir(dir.path());
      const testing::FaultedRun run = run_digitize(c.new_answers, c.moved, counted());
      EXPECT_EQ(run.status, 0) << run.screen;
      c.moved_points = text_of(dir.file("SHEET.PNT"));
      c.moved_outlines = text_of(dir.file("SHEET.SAF"));
      c.moved_read = read_through_driver("SHEET.PNT");
    }
    EXPECT_NE(c.moved_outlines, c.whole_outlines);
    EXPECT_EQ(outline_blocks(c.moved_outlines).size(), outline_blocks(c.whole_outlines).size());
    {
      testing::TempDir dir;
      testing::ScopedChdir in_dir(dir.path());
      testing::write_file("SHEET.PNT", c.whole_points);
      testing::write_file("SHEET.SAF", c.whole_outlines);
      c.whole_read = read_through_driver("SHEET.PNT");
    }
    if (!driver_built()) {
      std::printf("the build has no GIS driver (GDAL not found): the sheets are not read through it\n");
    } else {
      // The capture has a point feature and features with outlines: a shifted pairing shows.
      for (const std::optional<DriverSheet>* read : {&c.whole_read, &c.moved_read}) {
        EXPECT_TRUE((*read)->opened && (*read)->warnings.empty()) << ::testing::PrintToString(**read);
        int paired = 0;
        for (const DriverSheet::Point& point : (*read)->points) paired += point.code == "A";
        EXPECT_EQ(paired, static_cast<int>((*read)->lines.size() + (*read)->areas.size()));
        EXPECT_GT(paired, 0);
        EXPECT_LT(paired, static_cast<int>((*read)->points.size()));
      }
      EXPECT_NE(c.whole_read->lines, c.moved_read->lines);
      EXPECT_NE(c.whole_read->areas, c.moved_read->areas);
    }
    return c;
  }();
  return sheet;
}

// The sheet the GIS driver must read from the files in the current directory when they hold the
// first `finished` features of the scripted capture, then, when `redone`, the capture redone
// elsewhere: the finished features as they were, each redone feature's point record paired with
// its redone outline (code "A"), no outline of an unfinished feature in any layer, no pairing
// after it shifted, and nothing to warn of but a missing outline file.
void expect_driver_reads(std::size_t finished, bool redone) {
  const Captures& c = captures();
  if (!c.whole_read) return;  // no driver in the build (said once)
  DriverSheet expected;
  const DriverSheet& whole = *c.whole_read;
  const auto finished_end = whole.points.begin() + static_cast<long>(std::min(finished, whole.points.size()));
  expected.points.assign(whole.points.begin(), finished_end);
  const auto is_finished = [&](const DriverSheet::Outline& outline) {
    return std::any_of(expected.points.begin(), expected.points.end(),
                       [&](const DriverSheet::Point& point) { return point.identifier == outline.identifier; });
  };
  std::copy_if(whole.lines.begin(), whole.lines.end(), std::back_inserter(expected.lines), is_finished);
  std::copy_if(whole.areas.begin(), whole.areas.end(), std::back_inserter(expected.areas), is_finished);
  if (redone) {
    const DriverSheet& moved = *c.moved_read;
    expected.points.insert(expected.points.end(), moved.points.begin(), moved.points.end());
    expected.lines.insert(expected.lines.end(), moved.lines.begin(), moved.lines.end());
    expected.areas.insert(expected.areas.end(), moved.areas.begin(), moved.areas.end());
  }
  // A run ended while it opened the record files may have made the point file alone.
  if (!testing::file_exists("SHEET.SAF"))
    expected.warnings.push_back("SHEET.SAF: no such outline file; the sheet has no lines or areas");
  EXPECT_EQ(read_through_driver("SHEET.PNT"), std::optional(expected));
}

// The files an interrupted run of the capture left in the current directory (`points`,
// `outlines`: their texts) hold the start of the whole run's files: finished features whole, in
// order, once.
void expect_start_of_capture(const std::string& points, const std::string& outlines) {
  const Captures& c = captures();
  EXPECT_EQ(c.whole_points.substr(0, points.size()), points);
  EXPECT_EQ(c.whole_outlines.substr(0, outlines.size()), outlines);
}

// The append run after an interrupted one (that left the point file's text `points`) redoes the
// capture elsewhere on the sheet. It keeps every finished feature, removes a torn tail and the
// outline of an unfinished feature, and each feature redone is the one plotmap draws for its
// identifier and the GIS driver pairs. Returns the append run (`counting`: what it counts of its
// calls).
testing::FaultedRun expect_append_continues(const std::string& points, const Fault& counting = counted()) {
  const Captures& c = captures();
  const testing::FaultedRun appended = run_digitize(c.append_answers, c.moved, counting);
  EXPECT_EQ(appended.status, 0) << appended.screen;
  const std::string kept_points = repaired_points(points);
  const std::string kept = kept_outlines(kept_points, c.whole_outlines);
  EXPECT_EQ(text_of("SHEET.PNT"), kept_points + c.moved_points);
  EXPECT_EQ(text_of("SHEET.SAF"), kept + c.moved_outlines);
  expect_outlines_drawn(kept + c.moved_outlines);
  expect_driver_reads(kept_points.size() / point_record_bytes, true);
  if (testing::file_exists("SHEET.SAF")) {
    // The outline file reads as outlines from its start: each appended one follows an "EOD".
    EXPECT_EQ(outline_count("SHEET.SAF"), outline_count_of(kept + c.moved_outlines));
  }
  return appended;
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
          expect_start_of_capture(points, outlines);
          // A point record never names an outline that is not whole: every feature with a whole
          // point record has its outline up to its "EOD".
          for (std::size_t at = 0; at + 34 <= points.size(); at += 34) {
            const std::string identifier = points.substr(at, 5);
            const auto outline_at = whole_outlines.find(identifier + "\r\n");
            if (outline_at == std::string::npos) continue;
            const auto end = whole_outlines.find("EOD\r\n", outline_at);
            EXPECT_GE(outlines.size(), end + 5) << identifier;
          }

          expect_append_continues(points);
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
      // The outline of 10002 goes too: its point record was the torn one, so it was never finished.
      EXPECT_EQ(text_of("SHEET.SAF"), kept_outlines(whole_points.substr(0, first_point_end), whole_outlines) +
                                          whole_outlines);
    }
  }
}

// The crash points of a run: MAPSHEET_CRASH_POINTS (make crash: 500, enough for every write of the
// run with each signal), else 10 (10 writes and 10 random moments) in make test.
int crash_points() {
  const char* setting = std::getenv("MAPSHEET_CRASH_POINTS");
  return setting != nullptr && std::atoi(setting) > 0 ? std::atoi(setting) : 10;
}

// Kills the scripted capture of the sheet at writes spread over the run (each with SIGKILL and
// SIGTERM; every write once the crash points are twice the writes) and at as many random moments,
// then appends the capture redone elsewhere. Every feature finished before the kill is there once
// and whole, at most the one in progress is missing, and every appended feature reads back after a
// removed tail, as the outline plotmap draws for its identifier and the GIS driver pairs.
TEST(record_file_crashes, a_run_killed_anywhere_loses_at_most_the_feature_in_progress) {
  const Captures& c = captures();
  const Fault counting{.call = Call::write, .nth = 0, .path_part = {}};

  testing::TempDir measuring_dir;
  int writes = 0;
  std::chrono::microseconds run_time{};
  {
    testing::ScopedChdir in_dir(measuring_dir.path());
    const auto start = std::chrono::steady_clock::now();
    writes = run_digitize(c.new_answers, c.script, counting).calls;
    run_time = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  }
  ASSERT_GT(writes, 0);
  const int points = crash_points();
  const int write_points = std::min(points, 2 * writes);
  const int write_kills = (write_points + 1) / 2;  // writes struck, each with both signals
  std::mt19937 random(20261224);
  std::uniform_int_distribution<long> moment(0, run_time.count());
  int killed = 0;
  int interrupted = 0;  // runs cut off with a feature unfinished
  for (int point = 0; point < write_points + points; ++point) {
    const bool at_write = point < write_points;
    const int signal = point % 2 == 0 ? SIGKILL : SIGTERM;
    const int kill_at = at_write ? 1 + static_cast<int>(static_cast<long>(point / 2) * writes / write_kills) : 0;
    const long delay_us = at_write ? 0 : moment(random);
    SCOPED_TRACE(std::string(signal == SIGKILL ? "SIGKILL" : "SIGTERM") +
                 (at_write ? " at write " + std::to_string(kill_at) : " after " + std::to_string(delay_us) + " us"));
    testing::TempDir dir;
    testing::ScopedChdir in_dir(dir.path());
    const testing::FaultedRun run = run_digitize(
        c.new_answers, c.script, counting, kill_point(Call::write, kill_at, signal),
        [&](testing::ConsoleSession& session) {
          if (at_write) return;
          std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
          session.send_signal(signal);
        });
    if (run.status != 0) ++killed;
    const std::string points_text = text_of(dir.file("SHEET.PNT"));
    const std::string outlines_text = text_of(dir.file("SHEET.SAF"));
    expect_start_of_capture(points_text, outlines_text);
    if (points_text != c.whole_points) ++interrupted;
    expect_append_continues(points_text);
  }
  std::printf("crash points: %d writes of a run, %d struck at a write and %d at a random moment, %d kills, %d runs "
              "ended before their last feature\n",
              writes, write_points, points, killed, interrupted);
}

// The files of the current directory, by name.
std::map<std::string, std::string> files_here() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    files[entry.path().filename().string()] = testing::read_file(entry.path().string());
  return files;
}

// A run killed, and the append run after it killed again while it repairs the sheet: just before
// and just after each cut of a torn tail or of an unfinished feature's outline. The first kill comes
// after each sync of the outline file (an unfinished outline), and just after each write of either
// record file cut short (a torn tail). The next append run repairs what is left and goes on as
// after the first kill alone: nothing finished is lost, and the redone features are the ones
// plotmap draws and the GIS driver pairs.
TEST(record_file_crashes, an_append_killed_while_it_repairs_the_sheet_leaves_the_repair_to_the_next_one) {
  const Captures& c = captures();
  int closing_cuts = 0;  // the append run's cuts on a sheet that needs no repair (its end marks)
  struct FirstKill {
    std::string what;
    Fault fault;
    KillPoint kill;
  };
  std::vector<FirstKill> first_kills;
  {
    testing::TempDir dir;
    testing::ScopedChdir in_dir(dir.path());
    const int outline_syncs = run_digitize(c.new_answers, c.script, counted(Call::fsync, "SHEET.SAF")).calls;
    for (int nth = 1; nth <= outline_syncs; ++nth)
      first_kills.push_back({"SIGKILL after fsync " + std::to_string(nth) + " of SHEET.SAF", counted(),
                             kill_point(Call::fsync, nth, SIGKILL, true, "SHEET.SAF")});
    for (const char* file : {"SHEET.PNT", "SHEET.SAF"}) {
      const int writes = run_digitize(c.new_answers, c.script, counted(Call::write, file)).calls;
      for (int nth = 1; nth <= writes; ++nth)
        first_kills.push_back({"SIGKILL after write " + std::to_string(nth) + " of " + file + " cut short",
                               Fault{.call = Call::write, .nth = nth, .short_write_bytes = 10, .path_part = file},
                               kill_point(Call::write, nth, SIGKILL, true, file)});
    }
    closing_cuts = run_digitize(c.append_answers, c.moved, counted(Call::ftruncate)).calls;
  }
  int repaired_states = 0;
  int kills = 0;
  for (const FirstKill& first : first_kills) {
    SCOPED_TRACE(first.what);
    std::map<std::string, std::string> interrupted;
    std::string points_text;
    int cuts = 0;
    {
      testing::TempDir dir;
      testing::ScopedChdir in_dir(dir.path());
      run_digitize(c.new_answers, c.script, first.fault, first.kill);
      interrupted = files_here();
      points_text = text_of("SHEET.PNT");
      cuts = expect_append_continues(points_text, counted(Call::ftruncate)).calls - closing_cuts;
    }
    if (cuts <= 0) continue;  // nothing to repair
    ++repaired_states;
    // The repair comes first in the append run: its first cuts are the repair's.
    for (int nth = 1; nth <= cuts; ++nth) {
      for (const bool after_cut : {false, true}) {
        SCOPED_TRACE("append killed " + std::string(after_cut ? "after" : "before") + " cut " + std::to_string(nth));
        testing::TempDir dir;
        testing::ScopedChdir in_dir(dir.path());
        for (const auto& [name, bytes] : interrupted) testing::write_file(name, bytes);
        const testing::FaultedRun killed =
            run_digitize(c.append_answers, c.moved, counted(), kill_point(Call::ftruncate, nth, SIGKILL, after_cut));
        EXPECT_NE(killed.status, 0) << killed.screen;
        ++kills;
        expect_append_continues(points_text);
      }
    }
  }
  EXPECT_GT(repaired_states, 0);
  std::printf("repairs killed: %d interrupted sheets needing repair, %d kills during their repair\n", repaired_states,
              kills);
}

// A break signal (SIGINT, SIGTERM, SIGHUP in turn) at each fsync of a run, as it starts and once it
// has returned, the syncs of a feature's outline and of its point record included: the run ends
// with "*Break*" between two features, never between a feature's outline and its point record, so
// its files need no repair at all.
TEST(record_file_crashes, a_break_at_any_sync_ends_the_run_between_features) {
  const Captures& c = captures();
  testing::TempDir counting_dir;
  int syncs = 0;
  {
    testing::ScopedChdir in_dir(counting_dir.path());
    syncs = run_digitize(c.new_answers, c.script, counted(Call::fsync)).calls;
  }
  ASSERT_GT(syncs, 0);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int point = 0; point < 2 * syncs; ++point) {
    const int nth = 1 + point / 2;
    const bool after_sync = point % 2 == 1;
    const int signal = signals[point % 3];
    SCOPED_TRACE("signal " + std::to_string(signal) + (after_sync ? " after" : " at") + " fsync " +
                 std::to_string(nth));
    testing::TempDir dir;
    testing::ScopedChdir in_dir(dir.path());
    const testing::FaultedRun run = run_digitize(c.new_answers, c.script, counted(),
                                                 kill_point(Call::fsync, nth, signal, after_sync));
    EXPECT_EQ(run.status, 130) << run.screen;
    EXPECT_NE(run.screen.find("*Break*"), std::string::npos) << run.screen;
    const std::string points_text = text_of(dir.file("SHEET.PNT"));
    const std::string outlines_text = text_of(dir.file("SHEET.SAF"));
    expect_start_of_capture(points_text, outlines_text);
    EXPECT_EQ(repaired_points(points_text), points_text);
    EXPECT_EQ(kept_outlines(points_text, c.whole_outlines), outlines_text);
    expect_driver_reads(points_text.size() / point_record_bytes, false);
    expect_append_continues(points_text);
    EXPECT_EQ(testing::read_file(dir.file("printer.log")).find("REPAIRED"), std::string::npos);
  }
  std::printf("break points: %d fsyncs of a run, each before and after\n", syncs);
}

// A kill just after each sync of the outline file, before the feature's point record: the outline
// of the unfinished feature is whole on the disk, and the append run removes it with a note on the
// printer log, so that the feature redone under its identifier is the one plotmap draws and the
// GIS driver pairs.
TEST(record_file_crashes, a_kill_between_an_outline_and_its_point_record_leaves_the_feature_unfinished) {
  const Captures& c = captures();
  testing::TempDir counting_dir;
  int syncs = 0;
  {
    testing::ScopedChdir in_dir(counting_dir.path());
    syncs = run_digitize(c.new_answers, c.script, counted(Call::fsync, "SHEET.SAF")).calls;
  }
  ASSERT_GT(syncs, 1);  // the directory sync of its opening, then one per outline
  for (int nth = 1; nth <= syncs; ++nth) {
    SCOPED_TRACE("SIGKILL after fsync " + std::to_string(nth) + " of the outline file");
    testing::TempDir dir;
    testing::ScopedChdir in_dir(dir.path());
    const testing::FaultedRun run =
        run_digitize(c.new_answers, c.script, counted(),
                     kill_point(Call::fsync, nth, SIGKILL, true, "SHEET.SAF"));
    EXPECT_NE(run.status, 0);
    const std::string points_text = text_of(dir.file("SHEET.PNT"));
    const std::string outlines_text = text_of(dir.file("SHEET.SAF"));
    expect_start_of_capture(points_text, outlines_text);
    const bool outline_cut_off = kept_outlines(points_text, c.whole_outlines) != outlines_text;
    std::remove(dir.file("printer.log").c_str());
    expect_append_continues(points_text);
    EXPECT_EQ(testing::read_file(dir.file("printer.log")).find("REPAIRED SHEET.SAF: UNFINISHED OUTLINE ") !=
                  std::string::npos,
              outline_cut_off);
  }
  std::printf("kill points between an outline and its point record: %d syncs of the outline file\n", syncs);
}

// Two runs on one sheet at once: the second, whether it would start the sheet anew or append to
// it, ends with 55 "File already open" and a line naming the sheet before it touches a file; the
// first finishes its capture whole, readers (plotmap's index, the GIS driver) read the sheet while
// it is being written, and the second capture done again afterwards is appended.
TEST(record_file_crashes, a_second_run_on_a_sheet_being_written_is_refused) {
  const Captures& c = captures();
  for (const std::string* second_answers : {&c.new_answers, &c.append_answers}) {
    SCOPED_TRACE(*second_answers);
    testing::TempDir dir;
    testing::ScopedChdir in_dir(dir.path());
    KillPoint hold = kill_point(Call::fsync, 2, 0, true, "SHEET.PNT");  // two features on the disk
    hold.instead = [] {
      testing::write_file("HELD", "");
      wait_for_file("GO");
    };
    const testing::FaultedRun first = run_digitize(c.new_answers, c.script, counted(), hold, [&](testing::ConsoleSession&) {
      ASSERT_TRUE(wait_for_file("HELD"));
      const std::string points_then = text_of("SHEET.PNT");
      const testing::FaultedRun second = run_digitize(*second_answers, c.script, counted());
      EXPECT_EQ(second.status, 1) << second.screen;
      EXPECT_NE(second.screen.find("File already open"), std::string::npos) << second.screen;
      EXPECT_NE(second.screen.find("File already open in opening the record files\nsheet SHEET ("), std::string::npos)
          << second.screen;
      EXPECT_EQ(text_of("SHEET.PNT"), points_then);
      EXPECT_FALSE(points_then.empty());
      EXPECT_EQ(reachable_outlines("SHEET.SAF").size(), 1u);  // a reader: the outline of the second
      expect_driver_reads(points_then.size() / point_record_bytes, false);  // another, with the lock held
      testing::write_file("GO", "");
    });
    EXPECT_EQ(first.status, 0) << first.screen;
    EXPECT_EQ(text_of("SHEET.PNT"), c.whole_points);
    EXPECT_EQ(text_of("SHEET.SAF"), c.whole_outlines);
    expect_driver_reads(c.whole_points.size() / point_record_bytes, false);
    // The refused capture, done again once the first run has ended, is appended whole.
    expect_append_continues(c.whole_points);
  }
}

// The corner file is replaced whole once all four corners are typed: a run that ends before (its
// input ended at the third corner, killed or broken off at any write or sync of the new file, a
// full disk at any of its writes, its sync, its close or its rename, or killed just before its
// rename) keeps the sheet's corner file as it was, with nothing left beside it but a killed run's
// temporary file; one killed just after the rename has the typed corners whole. The next run that
// reloads the corners digitizes the sheet.
TEST(record_file_crashes, a_run_ended_before_its_corners_are_all_typed_keeps_the_corner_file) {
  const Captures& c = captures();
  const std::string reload_answers = testdata("reload_corners/answers.txt");
  // The corners the runs type: a corner file cut short by a run that ended shows as a different one.
  const std::string earlier_corners = testing::closed_text(testdata("reload_corners/before/SHEET.DEF"));
  int corner_writes = 0;
  {
    testing::TempDir counting_dir;
    testing::ScopedChdir in_dir(counting_dir.path());
    corner_writes = run_digitize(c.new_answers, c.script, counted(Call::write, "SHEET.DEF.partial")).calls;
    EXPECT_EQ(testing::read_file("SHEET.DEF"), earlier_corners);
  }
  ASSERT_GT(corner_writes, 0);
  // The runs type the same corners as the file holds: whether it was replaced shows by its inode.
  const auto inode_of = [](const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 ? info.st_ino : 0;
  };
  struct Ending {
    std::string what;
    std::string answers;
    KillPoint kill;
    Fault fault = counted();
  };
  const std::string two_corners = c.new_answers.substr(0, c.new_answers.find('\n', c.new_answers.find("40,0,0,105,7,30")) + 1);
  std::vector<Ending> endings{{"input ended at the third corner", two_corners, {}}};
  // Each call on the new file failing (a full disk): the run ends with its failure.
  for (const Call call : {Call::write, Call::fsync, Call::close, Call::rename}) {
    testing::TempDir counting_dir;
    testing::ScopedChdir in_dir(counting_dir.path());
    const int calls = run_digitize(c.new_answers, c.script, counted(call, "SHEET.DEF.partial")).calls;
    EXPECT_GT(calls, 0) << static_cast<int>(call);
    for (int nth = 1; nth <= calls; ++nth)
      endings.push_back({"ENOSPC at call " + std::to_string(static_cast<int>(call)) + " #" + std::to_string(nth) +
                             " on the new corner file",
                         c.new_answers, {},
                         Fault{.call = call, .nth = nth, .error = ENOSPC, .path_part = "SHEET.DEF.partial"}});
  }
  for (int nth = 1; nth <= corner_writes; ++nth)
    for (const int signal : {SIGKILL, SIGTERM, SIGINT})
      endings.push_back({"signal " + std::to_string(signal) + " at write " + std::to_string(nth) + " of the new corner file",
                         c.new_answers, kill_point(Call::write, nth, signal, false, "SHEET.DEF.partial")});
  endings.push_back({"SIGKILL after the sync of the new corner file", c.new_answers,
                     kill_point(Call::fsync, 1, SIGKILL, true, "SHEET.DEF.partial")});
  endings.push_back({"SIGKILL before the rename of the new corner file", c.new_answers,
                     kill_point(Call::rename, 1, SIGKILL, false, "SHEET.DEF.partial")});
  endings.push_back({"SIGKILL after the rename of the new corner file", c.new_answers,
                     kill_point(Call::rename, 1, SIGKILL, true, "SHEET.DEF.partial")});
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.what);
    testing::TempDir dir;
    testing::ScopedChdir in_dir(dir.path());
    testing::write_file("SHEET.DEF", earlier_corners);
    const auto earlier_inode = inode_of("SHEET.DEF");
    const testing::FaultedRun ended = run_digitize(ending.answers, c.script, ending.fault, ending.kill);
    EXPECT_NE(ended.status, 0) << ended.screen;
    if (ending.fault.nth > 0) {
      EXPECT_NE(ended.screen.find(std::string(textio::failure_message(textio::failure_codes::disk_full))),
                std::string::npos)
          << ended.screen;
    }
    EXPECT_EQ(testing::read_file("SHEET.DEF"), earlier_corners);
    // A break once all four are typed may let the whole file take its place first.
    if (ending.kill.signal == SIGKILL) {
      const bool renamed = ending.kill.call == Call::rename && ending.kill.after_call;
      EXPECT_EQ(inode_of("SHEET.DEF") != earlier_inode, renamed);
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (ending.kill.signal != SIGKILL || ending.kill.nth == 0) {
        EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
      }
    }
    const testing::FaultedRun reloaded = run_digitize(reload_answers, c.script, counted());
    EXPECT_EQ(reloaded.status, 0) << reloaded.screen;
    EXPECT_EQ(text_of("SHEET.PNT"), c.whole_points);
    expect_driver_reads(c.whole_points.size() / point_record_bytes, false);
  }
  std::printf("corner file endings: %zu\n", endings.size());
}

}  // namespace
}  // namespace mapsheet::digitize
