#include "digitize/run_digitizer.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "digitize/capture.h"
#include "digitize/record_files.h"
#include "digitize/prepare_sheet.h"
#include "digitize/registration.h"
#include "digitize/registration_check.h"
#include "digitize/tablet.h"
#include "digitize/tone_player.h"
#include "serial/serial_devices.h"
#include "textio/break_watch.h"
#include "textio/channels.h"
#include "textio/failure.h"
#include "textio/host_names.h"
#include "textio/printer.h"
#include "textio/system_calls.h"

namespace mapsheet::digitize {
namespace {

// Between two opens of a port that keeps reporting line errors: long enough not to spin the
// processor, short enough that the operator does not notice.
constexpr int retry_pause_ms = 100;
constexpr std::string_view tablet_port_use = "tablet";
constexpr std::size_t summary_label_width = 14;  // "OUTLINE FILE" and two blanks

// "COM2" of "COM2:1200,N,8,1".
std::string_view tablet_port() { return tablet_device.substr(0, tablet_device.find(':')); }

// A host path as the operator can find it from anywhere.
std::string absolute_place(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

std::string disk_file_place(const std::string& name) {
  return absolute_place(textio::host_path(textio::parse_disk_file_name(name)));
}

// The printer log goes to a file, a device or a spooler command ("|lp"), as MAPSHEET_LPT1 says.
std::string printer_log_place() {
  const std::string destination = textio::printer_destination(1);
  const std::string place = destination.starts_with('|') ? destination : absolute_place(destination);
  return place + " (MAPSHEET_LPT1)";
}

std::vector<WrittenFile> written_files(const PreparedSheet& sheet) {
  const RecordFileNames names = record_file_names(sheet.base_name);
  std::vector<WrittenFile> files{{"POINT FILE", disk_file_place(names.point_file)},
                                 {"OUTLINE FILE", disk_file_place(names.outline_file)}};
  if (sheet.corner_file_written) files.push_back({"CORNER FILE", disk_file_place(names.corner_file)});
  files.push_back({"PRINTER LOG", printer_log_place()});
  return files;
}

void pause_before_retry() {
  textio::check_break();
  pollfd watched{textio::break_fd(), POLLIN, 0};
  textio::system_calls().poll(&watched, watched.fd >= 0 ? 1 : 0, retry_pause_ms);
  textio::check_break();
}

}  // namespace

void open_tablet_with_retry() {
  // Names the step in the report of a failure that ends the run here.
  const textio::FailureStep step("open_tablet");
  for (;;) {
    try {
      textio::arm_trap(tablet_open_trap);
      open_tablet();
      textio::disarm_trap();
      return;
    } catch (const textio::TrappedFailure& failure) {
      if (failure.trap != tablet_open_trap) throw;
      const int code = textio::failure_code();
      // As finish_without_resume, with the port's problem on the line after the report.
      if (code != textio::failure_codes::device_io_error)
        textio::raise_failure_with_note(textio::failure_codes::no_resume,
                                        serial::port_failure_note(tablet_port_use, tablet_port(), code));
      textio::resume_at();
    }
    pause_before_retry();
  }
}

void warn_if_tablet_port_unusable() {
  const serial::PortCheck check = serial::check_port(tablet_port());
  if (check.problem.empty()) return;
  for (const std::string& line : serial::port_problem_lines(tablet_port_use, check)) textio::put_item(textio::screen, line, true);
}

std::vector<std::string> run_summary_lines(const CaptureTally& tally, const std::vector<WrittenFile>& files) {
  const auto count = [](long n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
  };
  long features = 0;
  for (long n : tally.features) features += n;
  std::vector<std::string> lines{
      count(features, "FEATURE", "FEATURES") + " WRITTEN: " +
      count(tally.features[static_cast<int>(FeatureKind::point)], "SINGLE POINT", "SINGLE POINTS") + ", " +
      count(tally.features[static_cast<int>(FeatureKind::line)], "LINE", "LINES") + ", " +
      count(tally.features[static_cast<int>(FeatureKind::area)], "AREA", "AREAS") + ", " +
      count(tally.points, "POINT", "POINTS") + " IN ALL"};
  for (const WrittenFile& file : files) {
    std::string line(file.label);
    line.resize(summary_label_width, ' ');
    lines.push_back(line + file.place);
  }
  return lines;
}

void show_instructions() {
  for (std::string_view line : instruction_lines) {
    if (line.empty())
      textio::end_line(textio::screen);
    else
      textio::put_item(textio::screen, line, true);
  }
}

void run_digitizer() {
  TonePlayer tones = tone_player_from_environment();
  warn_if_tablet_port_unusable();  // before the corners are typed for nothing
  const PreparedSheet sheet = prepare_sheet();
  open_tablet_with_retry();
  const MapRegistration registration = register_map(sheet.corners, tones);
  show_instructions();
  show_registration_check(registration, tones);
  const RecordChannels files{sheet.point_file, sheet.outline_file};
  const CaptureTally tally = capture_features(registration, files, tones);
  textio::close_channel(tablet_channel);
  textio::close_channel(files.point_file);
  textio::close_channel(files.outline_file);
  textio::end_line(textio::screen);
  for (const std::string& line : run_summary_lines(tally, written_files(sheet)))
    textio::put_item(textio::screen, line, true);
}

}  // namespace mapsheet::digitize
