#include "bridge/serial_decoder.h"

#include <variant>

namespace mapsheet::bridge {

SerialDecoder::SerialDecoder(SerialLayout layout, double hold_gap_seconds)
    : layout_(std::move(layout)), hold_gap_(hold_gap_seconds), gatherer_(layout_.line_end) {}

void SerialDecoder::take(std::string_view bytes, double seconds, std::vector<Press>& presses,
                         std::vector<std::string>& problems) {
  for (char byte : bytes) {
    if (!gatherer_.take(byte)) continue;
    if (gatherer_.overlong()) {
      ++bad_in_a_row_;
      problems.push_back("more than " + std::to_string(LineGatherer::longest_line) +
                         " bytes without the layout's line end: dropped (--line-end; or the line's speed, parity "
                         "and bits)");
      continue;
    }
    if (gatherer_.line().empty()) continue;  // the empty line between CR and LF, or between reports
    take_line(gatherer_.line(), seconds, presses, problems);
  }
}

void SerialDecoder::take_line(const std::string& line, double seconds, std::vector<Press>& presses,
                              std::vector<std::string>& problems) {
  const auto read = read_report_line(layout_, line);
  if (const auto* why = std::get_if<std::string>(&read)) {
    ++bad_in_a_row_;
    problems.push_back(*why + ", in --format " + layout_.name);
    return;
  }
  ++good_lines_;
  bad_in_a_row_ = 0;
  const SerialReading& reading = std::get<SerialReading>(read);
  const bool held = reading.key && last_key_ == reading.key && last_seconds_ && seconds - *last_seconds_ <= hold_gap_;
  last_key_ = reading.key;
  last_seconds_ = seconds;
  if (!reading.key || held) return;
  const Press press{*reading.key, thousandths_of_inch(static_cast<double>(reading.x), layout_.units_per_inch),
                    thousandths_of_inch(static_cast<double>(reading.y), layout_.units_per_inch)};
  if (!report_text(press)) {
    problems.push_back("key " + std::string(1, press.key) + " at " + std::to_string(press.x) + ", " +
                       std::to_string(press.y) + " thousandths of an inch is beyond a report's five digits: not " +
                       "sent (--units-per-inch)");
    return;
  }
  presses.push_back(press);
}

}  // namespace mapsheet::bridge
