#pragma once
// tablet_bridge's command line: which road the reports come by (an evdev device, a serial line, a
// recording) and the settings of each.

#include <optional>
#include <string>

#include "bridge/evdev_decoder.h"
#include "bridge/serial_layout.h"
#include "bridge/serial_line.h"
#include "tools/tool_options.h"

namespace mapsheet::bridge {

enum class Road { evdev, serial, replay };

struct BridgeOptions {
  Road road = Road::evdev;
  std::string source;  // the device path ("auto" for evdev), or the recording
  std::string link;    // a symbolic link to the terminal, when given
  // evdev and evemu recordings
  std::optional<double> units_per_mm;
  ButtonTable buttons = default_button_table();
  bool grab = true;
  // serial lines and serial captures
  std::optional<SerialLayout> layout;  // set once --format is given
  LineSettings line;
  double hold_gap_seconds = 0.1;
};

// Reads the options as read_tool_arguments found them (main names the options that take a value
// and --no-grab, which takes none). No value after setting `why` to what is
// wrong (an operand, a bad value, no road or two of them, serial settings without --format).
std::optional<BridgeOptions> parse_bridge_options(const tools::ToolArguments& arguments, std::string& why);

}  // namespace mapsheet::bridge
