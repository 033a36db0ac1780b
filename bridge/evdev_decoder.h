#pragma once
// An evdev tablet's events turned into key presses: the table of buttons and the keys they give,
// the axes' ranges and resolution, and the frame-by-frame reading of the events.

#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/press.h"

namespace mapsheet::bridge {

// Which key each button gives; a button not in the table, or given no key, is ignored.
using ButtonTable = std::map<unsigned, std::optional<char>>;

// BTN_0..BTN_9 give keys 0-9 and the six codes after BTN_9 (the further buttons of a 16-button
// cursor) A-F; a puck's BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE and BTN_EXTRA give 1-5; a pen's
// BTN_TOUCH (the tip put down) 1, BTN_STYLUS 2 and BTN_STYLUS2 3.
ButtonTable default_button_table();
// Takes "CODE=KEY" into `table`: CODE an event code's name (BTN_LEFT) or number (0x110, 272), KEY
// one character or "none". False when the text is no such mapping.
bool add_button(ButtonTable& table, std::string_view mapping);

// The tablet's X and Y axes: their ranges and units per millimetre.
struct TabletAxes {
  int x_minimum = 0, x_maximum = 0, y_minimum = 0, y_maximum = 0;
  double x_units_per_mm = 0, y_units_per_mm = 0;
};
// The axes of `device`, with `units_per_mm` (when given) in place of the device's resolution. On a
// device without ABS_X and ABS_Y, or without a resolution, the reason naming the setting to give.
std::optional<TabletAxes> tablet_axes(const libevdev* device, std::optional<double> units_per_mm, std::string& why);
// True when `device` has ABS_X, ABS_Y and a button of `table`, and is no touchpad or touch screen
// (fingers without a pen, puck or cursor buttons): what --evdev auto looks for.
bool looks_like_tablet(const libevdev* device, const ButtonTable& table);

// Reads a tablet's events frame by frame (a frame ends with SYN_REPORT). Each press edge of a
// button with a key gives one press at the position of its frame's end; a held key (autorepeat),
// a release and motion alone give none. Two buttons pressed in one frame give two presses, in the
// order of their events. After SYN_DROPPED the rest of the frame is lost, as the kernel says.
class EvdevDecoder {
 public:
  EvdevDecoder(const TabletAxes& axes, ButtonTable buttons, int x, int y);
  // Takes one event. At a frame's end, appends the frame's presses to `presses`, and to `problems`
  // a line for each press whose position is outside a report's five digits (not sent).
  void take(const input_event& event, std::vector<Press>& presses, std::vector<std::string>& problems);
  // Forgets the frame under way, whose events the device dropped; the device's state that follows
  // (libevdev's resynchronisation) is taken as events as usual.
  void lose_frame();
  // True while a frame has events not yet ended by SYN_REPORT.
  bool inside_frame() const { return inside_frame_; }

 private:
  TabletAxes axes_;
  ButtonTable buttons_;
  int x_, y_;
  std::map<unsigned, bool> down_;
  std::vector<char> pending_;
  bool inside_frame_ = false;
  bool dropping_ = false;
};

}  // namespace mapsheet::bridge
