#pragma once
// Recordings of evdev devices in evemu's text form (evemu-record): the device's description
// (N:, I:, P:, B:, A: lines) and its events with their times (E: lines).

#include <linux/input.h>

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "bridge/evdev_device.h"

namespace mapsheet::bridge {

// One recorded event and its time in seconds from the recording's clock.
struct RecordedEvent {
  double seconds = 0;
  input_event event{};
};

struct EvemuRecording {
  DevicePointer device;  // the described device (codes, axes); reads no descriptor
  std::vector<RecordedEvent> events;
};

// True when `first_line` opens an evemu recording ("# EVEMU ...").
bool is_evemu_header(const std::string& first_line);

// Reads a recording. No value after setting `why` to the line number and what is wrong with it.
std::optional<EvemuRecording> read_evemu_recording(std::istream& in, std::string& why);

}  // namespace mapsheet::bridge
