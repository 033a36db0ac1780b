#include "bridge/evdev_decoder.h"

#include <charconv>
#include <cmath>

namespace mapsheet::bridge {
namespace {

constexpr double mm_per_inch = 25.4;
constexpr unsigned first_unnamed_cursor_button = BTN_9 + 1;  // buttons 11-16 of a 16-button cursor

std::optional<unsigned> event_code(std::string_view text) {
  const std::string name(text);
  const int named = libevdev_event_code_from_name(EV_KEY, name.c_str());
  if (named >= 0) return static_cast<unsigned>(named);
  unsigned value = 0;
  int base = 10;
  std::string_view digits = text;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    digits.remove_prefix(2);
    base = 16;
  }
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || value > KEY_MAX)
    return std::nullopt;
  return value;
}

}  // namespace

ButtonTable default_button_table() {
  ButtonTable table;
  for (unsigned i = 0; i < 10; ++i) table[BTN_0 + i] = static_cast<char>('0' + i);
  for (unsigned i = 0; i < 6; ++i) table[first_unnamed_cursor_button + i] = static_cast<char>('A' + i);
  table[BTN_LEFT] = '1';
  table[BTN_RIGHT] = '2';
  table[BTN_MIDDLE] = '3';
  table[BTN_SIDE] = '4';
  table[BTN_EXTRA] = '5';
  table[BTN_TOUCH] = '1';
  table[BTN_STYLUS] = '2';
  table[BTN_STYLUS2] = '3';
  return table;
}

bool add_button(ButtonTable& table, std::string_view mapping) {
  const std::size_t equals = mapping.rfind('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  const std::optional<unsigned> code = event_code(mapping.substr(0, equals));
  const std::string_view key = mapping.substr(equals + 1);
  if (!code) return false;
  if (key == "none") {
    table[*code] = std::nullopt;
    return true;
  }
  if (key.size() != 1 || static_cast<unsigned char>(key[0]) < 0x21 || key[0] == 0x7f) return false;
  table[*code] = key[0];
  return true;
}

std::optional<TabletAxes> tablet_axes(const libevdev* device, std::optional<double> units_per_mm, std::string& why) {
  const input_absinfo* x = libevdev_get_abs_info(device, ABS_X);
  const input_absinfo* y = libevdev_get_abs_info(device, ABS_Y);
  if (!x || !y) {
    why = "it has no ABS_X and ABS_Y axes: it is no tablet (give another --evdev device)";
    return std::nullopt;
  }
  if (x->maximum <= x->minimum || y->maximum <= y->minimum) {
    why = "its X or Y axis has an empty range";
    return std::nullopt;
  }
  TabletAxes axes{x->minimum, x->maximum, y->minimum, y->maximum,
                  units_per_mm.value_or(x->resolution), units_per_mm.value_or(y->resolution)};
  if (!(axes.x_units_per_mm > 0) || !(axes.y_units_per_mm > 0)) {
    why = "it gives no resolution for its axes: give the tablet's units per millimetre with --resolution "
          "(its lines per inch divided by 25.4)";
    return std::nullopt;
  }
  return axes;
}

bool looks_like_tablet(const libevdev* device, const ButtonTable& table) {
  if (!libevdev_has_event_code(device, EV_ABS, ABS_X) || !libevdev_has_event_code(device, EV_ABS, ABS_Y))
    return false;
  // A laptop's touchpad or a touch screen has axes and buttons too: a device that reports fingers
  // and no pen, puck or cursor buttons is none of the tablets meant.
  const bool fingers = libevdev_has_event_code(device, EV_KEY, BTN_TOOL_FINGER) ||
                       libevdev_has_event_code(device, EV_ABS, ABS_MT_POSITION_X);
  const bool tools = libevdev_has_event_code(device, EV_KEY, BTN_TOOL_PEN) ||
                     libevdev_has_event_code(device, EV_KEY, BTN_TOOL_MOUSE) ||
                     libevdev_has_event_code(device, EV_KEY, BTN_TOOL_LENS) || libevdev_has_event_code(device, EV_KEY, BTN_0);
  if (fingers && !tools) return false;
  for (const auto& [code, key] : table)
    if (key && libevdev_has_event_code(device, EV_KEY, code)) return true;
  return false;
}

EvdevDecoder::EvdevDecoder(const TabletAxes& axes, ButtonTable buttons, int x, int y)
    : axes_(axes), buttons_(std::move(buttons)), x_(x), y_(y) {}

void EvdevDecoder::lose_frame() {
  pending_.clear();
  inside_frame_ = false;
}

void EvdevDecoder::take(const input_event& event, std::vector<Press>& presses, std::vector<std::string>& problems) {
  if (event.type == EV_SYN && event.code == SYN_DROPPED) {
    pending_.clear();
    dropping_ = true;
    inside_frame_ = true;
    problems.push_back("the device dropped events (it sent faster than they were read): a key press may be lost");
    return;
  }
  if (event.type == EV_SYN && event.code == SYN_REPORT) {
    inside_frame_ = false;
    if (dropping_) {
      dropping_ = false;
      return;
    }
    const long x = thousandths_of_inch(static_cast<double>(x_) - axes_.x_minimum, axes_.x_units_per_mm * mm_per_inch);
    const long y = thousandths_of_inch(static_cast<double>(axes_.y_maximum) - y_, axes_.y_units_per_mm * mm_per_inch);
    for (char key : pending_) {
      const Press press{key, x, y};
      if (report_text(press)) {
        presses.push_back(press);
      } else {
        problems.push_back("key " + std::string(1, key) + " at " + std::to_string(x) + ", " + std::to_string(y) +
                           " thousandths of an inch is beyond a report's five digits: not sent (check --resolution)");
      }
    }
    pending_.clear();
    return;
  }
  inside_frame_ = true;
  if (dropping_) return;
  if (event.type == EV_ABS && event.code == ABS_X) x_ = event.value;
  if (event.type == EV_ABS && event.code == ABS_Y) y_ = event.value;
  if (event.type != EV_KEY) return;
  // Value 2 is the kernel's autorepeat of a held key: never a press.
  if (event.value == 2) return;
  bool& down = down_[event.code];
  const bool pressed = event.value == 1 && !down;
  down = event.value == 1;
  if (!pressed) return;
  const auto button = buttons_.find(event.code);
  if (button != buttons_.end() && button->second) pending_.push_back(*button->second);
}

}  // namespace mapsheet::bridge
