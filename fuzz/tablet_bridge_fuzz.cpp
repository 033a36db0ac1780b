// What tablet_bridge reads from outside: any bytes as an evemu recording (its header and events,
// decoded with the button table) and as a serial tablet's line in a preset it picks. Nothing crashes,
// and every press it would send is a whole report: a key, five digits, a comma, five digits, CR.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/evdev_decoder.h"
#include "bridge/evemu_recording.h"
#include "bridge/serial_decoder.h"

namespace {

using namespace mapsheet::bridge;

void check_whole(const std::vector<Press>& presses) {
  for (const Press& press : presses) {
    const std::optional<std::string> text = report_text(press);
    if (!text || text->size() != 13 || (*text)[6] != ',' || (*text)[12] != '\r') std::abort();
    for (std::size_t i : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 10u, 11u})
      if ((*text)[i] < '0' || (*text)[i] > '9') std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<Press> presses;
  std::vector<std::string> problems;

  std::istringstream in("# EVEMU 1.3\n" + bytes);
  std::string why;
  if (std::optional<EvemuRecording> recording = read_evemu_recording(in, why)) {
    if (std::optional<TabletAxes> axes = tablet_axes(recording->device.get(), 100.0, why)) {
      EvdevDecoder decoder(*axes, default_button_table(), axes->x_minimum, axes->y_maximum);
      for (const RecordedEvent& recorded : recording->events) decoder.take(recorded.event, presses, problems);
      check_whole(presses);
    }
  }

  // One preset an input, picked by its first byte (which is a byte of the line as well): each takes
  // the bytes one at a time, and running all five on every input took five times as long for the
  // same coverage.
  static constexpr const char* presets[] = {"gtco", "bitpad", "summa", "calcomp", "fields"};
  presses.clear();
  SerialDecoder decoder(*layout_named(presets[size == 0 ? 0 : data[0] % std::size(presets)]), 0.1);
  for (std::size_t i = 0; i < bytes.size(); ++i) decoder.take(std::string_view(bytes).substr(i, 1), i * 0.001, presses, problems);
  check_whole(presses);
  return 0;
}
