#pragma once
// A serial tablet's bytes turned into key presses: report lines read in a layout, counts taken to
// thousandths of an inch, and a key held down in stream mode told from a new press.

#include <optional>
#include <string>
#include <vector>

#include "bridge/press.h"
#include "bridge/serial_layout.h"

namespace mapsheet::bridge {

// Reads bytes as they arrive. A report with a key is a press when the report before it had no key
// or another key, or came more than hold_gap seconds before it (a tablet in point mode sends one
// report per press; one in stream mode repeats the report while the key is held, many times a
// second). Reports of motion alone are never presses.
class SerialDecoder {
 public:
  SerialDecoder(SerialLayout layout, double hold_gap_seconds);
  // Takes the bytes that arrived at `seconds` (any steady clock). Appends the presses they end to
  // `presses`, and to `problems` a line for each report line that does not fit the layout or whose
  // position does not fit a report (not sent).
  void take(std::string_view bytes, double seconds, std::vector<Press>& presses, std::vector<std::string>& problems);
  // Report lines read so far that fit the layout, and that did not, one after another.
  long good_lines() const { return good_lines_; }
  long bad_lines_in_a_row() const { return bad_in_a_row_; }
  // Bytes of a report line not yet ended.
  std::size_t pending() const { return gatherer_.pending(); }

 private:
  void take_line(const std::string& line, double seconds, std::vector<Press>& presses,
                 std::vector<std::string>& problems);

  SerialLayout layout_;
  double hold_gap_;
  LineGatherer gatherer_;
  std::optional<char> last_key_;
  std::optional<double> last_seconds_;
  long good_lines_ = 0;
  long bad_in_a_row_ = 0;
};

}  // namespace mapsheet::bridge
