#include "digitize/run_digitizer.h"

#include <cerrno>

#include "digitize/capture.h"
#include "digitize/prepare_sheet.h"
#include "digitize/registration.h"
#include "digitize/registration_check.h"
#include "digitize/tablet.h"
#include "digitize/tone_player.h"
#include "textio/break_watch.h"
#include "textio/channels.h"
#include "textio/failure.h"
#include "textio/system_calls.h"

namespace mapsheet::digitize {
namespace {

// Between two opens of a port that keeps reporting line errors: long enough not to spin the
// processor, short enough that the operator does not notice.
constexpr int retry_pause_ms = 100;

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
      if (textio::failure_code() != textio::failure_codes::device_io_error) textio::finish_without_resume();
      textio::resume_at();
    }
    pause_before_retry();
  }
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
  const PreparedSheet sheet = prepare_sheet();
  open_tablet_with_retry();
  const MapRegistration registration = register_map(sheet.corners, tones);
  show_instructions();
  show_registration_check(registration, tones);
  const RecordChannels files{sheet.point_file, sheet.outline_file};
  capture_features(registration, files, tones);
  textio::close_channel(tablet_channel);
  textio::close_channel(files.point_file);
  textio::close_channel(files.outline_file);
}

}  // namespace mapsheet::digitize
