#include "digitize/tablet.h"

#include <cmath>

#include "digitize/tones.h"
#include "textio/channels.h"
#include "textio/failure.h"
#include "textio/number_text.h"

namespace mapsheet::digitize {
namespace {

constexpr double largest_tablet_count = 99'999;  // the five digits of a count field

std::string_view field_at(std::string_view text, std::size_t position, std::size_t width) {
  if (position >= text.size()) return {};
  return text.substr(position, width);
}

// Reports are not validated: a count the number rules cannot hold (line noise such as "9D999"),
// or one no tablet sends because it does not fit five digits ("1E300", "9E99"), reads as 0 like
// any other garbled field, instead of ending the run with an overflow when the position is stored.
double count_in_tablet_units(std::string_view field) {
  const auto scan = textio::try_scan_number(field, textio::ValueKind::double_);
  if (!scan) return 0;
  const double count = std::get<double>(scan->value);
  if (!(std::fabs(count) <= largest_tablet_count)) return 0;
  return count * tablet_unit_per_count;
}

}  // namespace

void open_tablet() { textio::open_channel(tablet_channel, tablet_device, textio::OpenMode::device); }

TabletReport split_tablet_report(std::string_view text) {
  TabletReport report;
  report.key = std::string(field_at(text, report_key_position, 1));
  report.x = count_in_tablet_units(field_at(text, report_x_position, report_count_width));
  report.y = count_in_tablet_units(field_at(text, report_y_position, report_count_width));
  return report;
}

TabletReport read_tablet_report(TonePlayer& tones) {
  std::string text;
  try {
    text = textio::read_line(tablet_channel);
  } catch (textio::UntrappedFailure& failure) {
    // The tones pace the run at a few reports a second: only a tablet sending without key presses
    // fills the receive buffer. The report keeps its fixed message; the advice follows it.
    if (failure.code == textio::failure_codes::communication_buffer_overflow && failure.note.empty())
      failure.note = std::string(stream_mode_advice);
    throw;
  }
  TabletReport report = split_tablet_report(text);
  soft_beep(tones);
  return report;
}

}  // namespace mapsheet::digitize
