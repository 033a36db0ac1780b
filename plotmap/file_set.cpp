#include "plotmap/file_set.h"

#include <cstdint>

#include "plotmap/point_posting.h"
#include "textio/channels.h"
#include "textio/console.h"
#include "textio/failure.h"
#include "textio/host_names.h"

namespace mapsheet::plotmap {
namespace {

using textio::ValueKind;

constexpr std::string_view label_size_prompt = "ENTER WIDTH,HEIGHT FOR LABEL CHARACTERS: ";
constexpr std::string_view symbol_size_prompt = "ENTER SIZE OF SYMBOL: ";
constexpr std::string_view point_file_prompt = "ENTER FILENAME OF POINT RECORDS: ";
constexpr std::string_view area_file_prompt = "ENTER FILENAME OF AREA RECORDS : ";
constexpr std::string_view outlines_prompt = "DO YOU WANT AREA OUTLINES? (Y/N) ";
constexpr std::string_view identifier_labels_prompt = "DO YOU WANT TO POST WF NUMBERS? (Y/N) ";
constexpr std::string_view pen_prompt = "ENTER PEN #,LINE TYPE CODE,SYMBOL CODE: ";

// Record files are disk files: a device name (KYBD:, SCRN:, LPT1:) would read the keyboard or a
// port as records, so it fails with 52 like any other bad name.
void open_record_file_to_read(int channel, std::string_view name) {
  textio::parse_disk_file_name(name);
  textio::open_channel(channel, name, textio::OpenMode::read);
}

// One record-file question with its open check: asked, then the file opened on the point-record
// channel under `trap` and closed again. A failure shows its message, waits for a key and asks
// again, the trap still armed. The answers file running out then would repeat the question for
// ever, so it ends the run instead: disarming while the failure is handled reports it untrapped.
std::string ask_existing_file(const Dialogue& dialogue, std::string_view prompt, int trap, bool clear_before) {
  if (clear_before) textio::clear_screen();
  std::string name = ask_text(dialogue, prompt);
  textio::arm_trap(trap);
  for (;;) {
    try {
      open_record_file_to_read(point_record_channel, name);
      break;
    } catch (const textio::TrappedFailure& failure) {
      if (failure.trap != trap) throw;
      show_trapped_failure(failure.code, true);
      textio::resume_at();
    }
    for (;;) {
      if (clear_before) textio::clear_screen();
      try {
        name = ask_text(dialogue, prompt);
        break;
      } catch (const textio::TrappedFailure& failure) {
        if (failure.trap != trap) throw;
        if (failure.code == textio::failure_codes::input_past_end) {
          textio::FailureStep step(step_name_of(prompt));
          textio::disarm_trap();
        }
        show_trapped_failure(failure.code, true);
        textio::resume_at();
      }
    }
  }
  textio::disarm_trap();
  textio::close_channel(point_record_channel);
  return name;
}

void end_file_set() {
  textio::disarm_trap();
  textio::close_channel(point_record_channel);
  textio::close_channel(area_record_channel);
}

}  // namespace

void show_trapped_failure(int code, bool file_missing_counts) {
  if (file_missing_counts && code == textio::failure_codes::file_not_found) {
    textio::put_item(textio::screen, file_missing_message, true);
  } else {
    textio::put_item(textio::screen, error_code_message);
    textio::put_item(textio::screen, static_cast<std::int16_t>(code), true);
  }
  textio::put_item(textio::screen, restart_message, true);
  textio::wait_key();
}

void ask_parameter_block(const Dialogue& dialogue, PostingSettings& settings, const PlotOutput& output) {
  const auto size = ask(dialogue, label_size_prompt, {ValueKind::single, ValueKind::single});
  settings.label_width = std::get<float>(size[0]);
  settings.label_height = std::get<float>(size[1]);
  write_label_size(output, settings.label_width, settings.label_height);
  settings.symbol_size = ask_integer(dialogue, symbol_size_prompt);
}

bool run_file_set_block(const Dialogue& dialogue, PostingSettings& settings, const PlotGeometry& geometry,
                        const PlotOutput& output) {
  settings.point_file = ask_existing_file(dialogue, point_file_prompt, point_file_open_trap, true);
  settings.area_file = ask_existing_file(dialogue, area_file_prompt, area_file_open_trap, false);
  // Open for the whole file set; it was there a moment ago, so a failure now is untrapped.
  open_record_file_to_read(point_record_channel, settings.point_file);

  settings.outlines_wanted = passes_yes_test(ask_text(dialogue, outlines_prompt));
  settings.identifier_labels_wanted = !passes_no_test(ask_text(dialogue, identifier_labels_prompt));
  const auto codes = ask(dialogue, pen_prompt, {ValueKind::integer, ValueKind::integer, ValueKind::integer});
  settings.pen = std::get<std::int16_t>(codes[0]);
  settings.line_type_code = std::get<std::int16_t>(codes[1]);
  settings.symbol_code = std::get<std::int16_t>(codes[2]);
  write_pen_line(output, settings.pen);

  if (output.progress) follow_file_set(*output.progress, settings.point_file, point_record_channel, output.channel);
  bool ended_on_failure = false;
  try {
    post_point_records(settings, geometry, output);  // arms the point-record trap before each read
  } catch (const textio::TrappedFailure& failure) {
    if (failure.trap != point_record_trap && failure.trap != area_record_trap) throw;
    const bool normal_end =
        failure.trap == point_record_trap && failure.code == textio::failure_codes::input_past_end;
    if (!normal_end) show_trapped_failure(failure.code, false);
    textio::resume_at();
    ended_on_failure = !normal_end;
  }
  if (output.progress) output.progress->input.reset();  // its channel closes now
  end_file_set();
  return ended_on_failure;
}

}  // namespace mapsheet::plotmap
